// merge_files: the three-way merge of one notebook file, the entry of the merge engine.
#pragma once

#include <string>

#include "olvex/notemerge/identities.hpp"

namespace olvex {

struct MergeOptions {
    /// Source of the fresh identities of split-off cells; random UUIDs when empty.
    IdSource new_id;
};

/// Reads the three versions (current, base, incoming, in this order), merges them cell by cell
/// and parameter by parameter, and writes the merged notebook over `current_file_path`.
/// `file_path` only forms the conflict labels ("<file_path>-current", "<file_path>-incoming").
/// Conflicts do not make the call fail; every failure is an olvex::Error thrown before the
/// current file is touched, which is replaced in one step (a new file renamed over it).
void merge_files(const std::string& base_file_path, const std::string& current_file_path,
                 const std::string& incoming_file_path, const std::string& file_path,
                 const MergeOptions& options = {});

}  // namespace olvex
