// The record of one conflicted file that olvex resolve and the merge tool keep between runs:
// the versions the decisions were made on, the decisions, and what was written last. A later
// run builds on the decisions only while the versions are the same and the file still holds
// what was written; so a run never undoes an earlier decision, and never overwrites edits
// made to the file in between.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "olvex/notemerge/merge.hpp"

namespace olvex::front {

struct ResolveRecord {
    std::string path;                     // the file: its path from the work tree's top, or an absolute path
    std::array<std::string, 3> versions;  // blob ids of the ancestor, current and incoming versions ("" for none)
    std::string written;                  // blob id of what was written last
    /// Blob id of what the file held before the last run, when that run left conflicts as the
    /// merge tool: git mergetool puts that content back after such a run, and the decisions
    /// still hold for it. Empty otherwise.
    std::string put_back;
    ConflictPolicy decisions;
};

/// The record as the text that is stored (one JSON object; the path hex-encoded, since a
/// path need not be UTF-8).
std::string record_text(const ResolveRecord& record);

/// The record a stored text holds; nullopt for a text that is not a record of this form.
std::optional<ResolveRecord> parse_record(std::string_view text);

}  // namespace olvex::front
