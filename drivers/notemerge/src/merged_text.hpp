// The text that a source merge gives, turned into a cell's source lines: the same steps
// whichever way the merge ran.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "olvex/export.h"

OLVEX_BEGIN_NAMESPACE

/// Every carriage-return line-feed pair and every lone carriage return becomes a line feed.
std::string with_line_feeds(const std::string& text);

/// The text's lines, each keeping its line feed; a last line without one stays without.
std::vector<std::string> split_lines(const std::string& text);

/// The merged bytes as a cell's source: line feeds only, split into lines, and in each line
/// every `current_path`, then every `incoming_path`, then every `base_path` (which a diff3
/// conflict style shows), replaced by its label where the label is given and not empty.
std::vector<std::string> labelled_lines(const std::string& bytes, const std::string& current_path,
                                        const std::optional<std::string>& current_name,
                                        const std::string& incoming_path,
                                        const std::optional<std::string>& incoming_name,
                                        const std::string& base_path = {},
                                        const std::optional<std::string>& base_name = std::nullopt);

OLVEX_END_NAMESPACE
