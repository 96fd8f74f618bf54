// What resolving asks of git about a conflicted file: its stages in the index, their
// contents, where the repository keeps private state, and staging the result.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "stage_listing.hpp"

namespace olvex::front {

/// Whether the current folder lies in a git work tree.
bool inside_work_tree();

/// The conflict stages of `file` (named as the user named it, from the current folder), with
/// the path from the work tree's top; nullopt when the index holds no stages for it. Throws
/// olvex::SystemError when git fails (a file outside the work tree, say).
std::optional<PathStages> conflict_stages(const std::string& file);

/// Every path of the work tree that has conflict stages, from the top.
std::vector<std::string> unmerged_paths();

/// The content of a blob.
std::string read_blob(const std::string& object);

/// The blob ids of files as they are (no clean filters), without writing any object.
std::vector<std::string> blob_ids(const std::vector<std::string>& paths);

/// An absolute path under the repository's own folder (`git rev-parse --git-path NAME`), so
/// that each work tree of a repository has its own.
std::string git_path(const std::string& name);

/// `git add` of a path from the work tree's top.
void stage_path(const std::string& path);

/// The command that stopped on conflicts: "merge", "rebase", "cherry-pick", "revert", or
/// empty (git stash pop, git checkout -m, or none).
std::string operation_in_progress();

}  // namespace olvex::front
