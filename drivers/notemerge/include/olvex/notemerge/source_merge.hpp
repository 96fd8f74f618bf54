// The three-way merge of one cell's source, through git's line-based file merge.
#pragma once

#include <optional>
#include <string>

#include "olvex/json/value.hpp"
#include "olvex/notemerge/git_runner.hpp"

namespace olvex {

/// Merges the changes from `base` to `incoming` into `current` (each an array of source lines)
/// with `git merge-file` run through `g` on three files "current", "base" and "incoming" in a
/// new private temporary directory, which is removed again on every way out. Returns the
/// merged lines, each keeping its line feed (carriage returns become line feeds); conflict
/// regions name the sides `current_name` and `incoming_name` when those are given and not
/// empty. Conflicts are no failure. A non-array argument is a TypeError naming it; a line
/// that is not a text a TypeError naming its argument; a text that cannot be written as UTF-8
/// an EncodingError; git that cannot be started a SystemError.
json::Value _merge_source(const GitRunner& g, const json::Value& current, const json::Value& base,
                          const json::Value& incoming, const std::optional<std::string>& current_name = std::nullopt,
                          const std::optional<std::string>& incoming_name = std::nullopt);

}  // namespace olvex
