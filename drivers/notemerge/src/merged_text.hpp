// The text that a source merge gives, turned into a cell's source lines: the same steps
// whichever way the merge ran.
#pragma once

#include <string>
#include <vector>

#include "olvex/export.h"

OLVEX_BEGIN_NAMESPACE

/// Every carriage-return line-feed pair and every lone carriage return becomes a line feed.
std::string with_line_feeds(const std::string& text);

/// The text's lines, each keeping its line feed; a last line without one stays without.
std::vector<std::string> split_lines(const std::string& text);

OLVEX_END_NAMESPACE
