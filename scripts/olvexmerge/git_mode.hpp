// What olvexmerge does with its options: one merge of one notebook, and in git mode what git
// needs around it. Git takes the driver's exit status as the answer to "are there conflicts?"
// (0: none, the result is staged and committed; anything else: the path stays unmerged), shows
// its standard error during the merge, and keeps whatever the driver left in the current file.
#pragma once

#include <optional>
#include <string>

#include "olvex/notemerge/merge.hpp"

namespace olvex::driver {

/// The options of git mode; each switches one behaviour on.
struct GitMode {
    /// Exit with status 1 when the written notebook holds a conflict: a marked cell or
    /// parameter name, or a conflict region in a source (also one the current version held).
    bool conflict_status = false;
    /// Write the merged notebook in the current file's layout.
    bool keep_layout = false;
    /// Merge a file that cannot be merged cell by cell with git's line merge of the whole file,
    /// and exit as that merge does.
    bool text_fallback = false;
    /// One line per notebook on standard error: what was taken, merged, split off, and what
    /// conflicts.
    bool summary = false;
    /// The text merge's marker size and labels (git's %L, %S, %X, %Y).
    std::optional<int> marker_size;
    std::optional<std::string> ancestor_label, current_label, incoming_label;
};

struct DriverOptions {
    std::string current_file, base_file, incoming_file;
    std::optional<std::string> file_path;
    bool verbose = false;
    GitMode git;
    /// How the sources that both sides edited are merged (--source-merge).
    SourceMerger source_merger = SourceMerger::Git;
    /// The work-tree path: --file-path when given and not empty, else --current-file.
    std::string destination_path;
};

/// The value of --marker-size: a whole number from 1 up. Throws olvex::TypeError naming the
/// option for anything else.
int marker_size_value(const std::string& text);

/// The label a text merge gives one side: the one git passed, or `fallback` when git passed
/// none (empty, or the placeholder itself from a git that does not know it).
std::string label_or(const std::optional<std::string>& given, const char* placeholder, const std::string& fallback);

/// Merges the notebook as the options say and returns the exit status: 0, or 1 for conflicts
/// in git mode. Errors of the merge propagate; a failed merge leaves the current file as it was.
int run_merge(const DriverOptions& options);

}  // namespace olvex::driver
