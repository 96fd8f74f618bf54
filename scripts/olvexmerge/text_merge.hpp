// The whole-file text merge that the driver falls back to for a file it cannot merge cell by
// cell: git's own line merge of the three versions (`git merge-file`), as git would run it for
// the file without a driver.
#pragma once

#include <optional>
#include <string>

namespace olvex::driver {

/// The labels of the conflict regions: "<<<<<<< current", "||||||| base", ">>>>>>> incoming".
struct TextLabels {
    std::string current, base, incoming;
};

/// Merges the three files line by line with `git merge-file`, run in the current folder so that
/// it reads the repository's merge.conflictStyle, and replaces `current_path` with the result
/// in one step (a new file renamed over it). `marker_size` is the length of the marker lines
/// (7 when absent). Returns the number of conflicting regions, 0 for a clean merge. Throws
/// olvex::SystemError, leaving `current_path` as it was, when git cannot merge the files (one
/// holds a NUL byte or is too large: git's own merge then keeps the current version) or the
/// result cannot be written.
int merge_as_text(const std::string& base_path, const std::string& current_path, const std::string& incoming_path,
                  const TextLabels& labels, std::optional<int> marker_size);

}  // namespace olvex::driver
