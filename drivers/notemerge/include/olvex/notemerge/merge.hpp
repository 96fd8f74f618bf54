// The entry of the merge engine: the three-way merge of one notebook, over files (merge_files)
// or over documents in memory (merge_documents), with a result that says what it did.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "olvex/export.h"
#include "olvex/json/value.hpp"
#include "olvex/notemerge/identities.hpp"

OLVEX_BEGIN_NAMESPACE

/// The two sides of a merge: the current branch's version and the incoming branch's.
enum class Side : std::uint8_t { Current, Incoming };

/// What the merge does with a conflict: mark it in the notebook, or decide it for one side.
enum class Policy : std::uint8_t { Mark, TakeCurrent, TakeIncoming };

/// Which conflicts are decided, and for which side. A conflict of a cell or parameter named in
/// `cells` or `parameters` is decided for the side given there (the first entry that names it
/// wins); every other conflict follows `others`. The default marks every conflict.
///
/// How a name matches: names are compared without conflict marks ("<<< ", ">>> " in front),
/// so "train" matches a cell the merge marked "<<< train". A cell conflict matches an entry of
/// `cells` that equals the name of any version of the cell concerned (ancestor, current or
/// incoming: a cell renamed on one side matches both its names) or its canvas id; a name
/// clash matches the clashing name or the canvas id of either cell. A parameter conflict
/// matches an entry of `parameters` that equals the parameter's name.
///
/// Deciding a conflict for a side gives the result that side's version of what is in
/// conflict:
/// - a source region: that side's lines (git merge-file --ours / --theirs); the changes that
///   do not conflict are merged as usual;
/// - a split-off: no second cell; the cell keeps its own canvas and notebook ids and holds
///   that side's version whole (so every parent link to it stays valid);
/// - a cell that one side removed and the other changed: removed, or kept unmarked;
/// - a name clash: the cell of that side bears the name unmarked. For the current side, an
///   added incoming cell is left out and a kept cell keeps its current version; for the
///   incoming side, the incoming cell comes in and the cell of the current version that bore
///   the name takes the name its incoming version bears, or is left out where the incoming
///   branch has no such cell. Parent links to a cell that a decision leaves out lead to the
///   cell that bears its name instead;
/// - a parameter: that side's version at the current parameter's place, or none where that
///   side removed it (a parameter the current branch removed comes back at the end).
struct ConflictPolicy {
    Policy others = Policy::Mark;  ///< what happens to the conflicts that no entry names
    std::vector<std::pair<std::string, Side>> cells{};       ///< cell name (or canvas id) -> side
    std::vector<std::pair<std::string, Side>> parameters{};  ///< parameter name -> side
};

/// How the source of a cell that both sides edited is merged.
enum class SourceMerger : std::uint8_t {
    Git,        ///< `git merge-file`, one run per source (the default)
    InProcess,  ///< a three-way line merge inside the process, handing back to git what it cannot promise
};

/// The layout of MergeOptions that this header declares.
inline constexpr std::uint32_t kMergeOptionsVersion = 1;

/// The settings of a merge. The struct grows without breaking callers built against an older
/// header: members are only ever appended at its end, each addition raises
/// kMergeOptionsVersion, and `version`, always the first member, says which layout the caller
/// was built with. The library reads only the members that the caller's layout has and takes
/// the defaults for the later ones.
struct MergeOptions {
    /// The layout the caller was built with; leave it at its default.
    std::uint32_t version = kMergeOptionsVersion;
    /// Source of the fresh identities of split-off cells; random UUIDs when empty.
    IdSource new_id{};
    /// Conflicts to decide instead of marking.
    ConflictPolicy policy{};
    /// Source merges under way at once: 0 chooses (a few for each CPU that the process may run
    /// on, at most 16), 1 runs each in the calling thread. Threads or processes that cannot be had make the merge run the
    /// source merges one at a time instead of failing.
    unsigned workers = 0;
    SourceMerger source_merger = SourceMerger::Git;  ///< how sources that both sides edited are merged
    /// merge_files: write the result in the layout recognised in the current file's bytes
    /// (indentation, raw UTF-8 or ASCII escapes, final line feed; json::detect_layout) instead
    /// of the one-line form, which stays for a file whose layout is not recognised.
    bool keep_layout = false;
    /// Refuse a version that is not a pipeline notebook of the layout the merge reads (not
    /// JSON, not an object, no "cells" array, a cell without canvas id, no canvas metadata,
    /// a parameter list that cannot be read, ...) with a LayoutError naming the version and
    /// why, before any merge work; without it such a version fails with the error of the step
    /// that meets it.
    bool check_layout = false;
};

/// What a conflict concerns. `Conflict::side` of a conflict left marked is given with each.
enum class ConflictKind : std::uint8_t {
    /// Both sides edited the same lines of a cell's source: conflict regions in its source.
    /// side: Incoming.
    SourceRegion,
    /// Both sides changed a cell in ways that do not fit: the incoming version is split off as
    /// a second cell directly after it (other_cell_id), both marked when both versions are
    /// named. name: the current version's; other_name: the incoming version's. side: Incoming.
    SplitOff,
    /// An incoming version brings a name that another cell of the result bears: a cell the
    /// incoming branch added, or a kept cell that takes its incoming version (cell_id), and
    /// the cell that bore the name (other_cell_id). Both marked. side: Incoming.
    NameClash,
    /// One side removed a cell that the other side changed: the changed version stays, marked
    /// when named. side: the side that changed it.
    RemovedChanged,
    /// A parameter both sides changed (or added) differently: both versions stay under marked
    /// names (side: Incoming); or one side removed it and the other changed it: the changed
    /// version stays marked (side: the side that changed it).
    Parameter,
    /// Both sides changed a cell's source and git refused to merge the texts (a NUL byte, a
    /// size near its limit): the current source stays, and nothing in the notebook marks
    /// that the incoming changes are missing (marked is false). side: Incoming.
    SourceUnmerged,
};

/// One conflict the merge met: marked in the merged notebook, or decided by the policy.
struct Conflict {
    ConflictKind kind;     ///< what the conflict concerns
    std::string cell_id;   ///< the canvas id of the cell concerned; empty for a parameter
    std::string name;      ///< the cell's or parameter's name without conflict marks (may be empty)
    Side side;             ///< see ConflictKind; for a decided conflict, the side it took
    bool decided = false;  ///< decided by the policy instead of marked
    /// The notebook shows the conflict (a marked name, conflict regions). An unnamed cell
    /// cannot carry a mark: its conflicts are listed here only.
    bool marked = false;
    std::string other_cell_id{};  ///< SplitOff: the split-off cell; NameClash: the cell that bore the name
    std::string other_name{};     ///< SplitOff: the incoming version's name without marks
};

/// A cell the result names: its canvas id and its name without conflict marks.
struct CellRef {
    std::string cell_id;  ///< the canvas id
    std::string name;     ///< the name without conflict marks (may be empty)
};

/// What a merge returns: the merged notebook and what the merge did to make it.
struct MergeResult {
    json::Value merged;                   ///< the merged notebook document
    std::vector<Conflict> conflicts;      ///< every conflict met, in the order met
    /// Cells the result takes from the incoming version outside any conflict: added by the
    /// incoming branch, or changed by it alone.
    std::vector<CellRef> taken;
    std::vector<CellRef> removed;         ///< cells left out because the incoming branch removed them
    std::vector<CellRef> merged_sources;  ///< cells whose source was merged three ways
    std::vector<CellRef> split_off;       ///< split-off cells (their new canvas ids)
    std::vector<std::string> parameters_taken;    ///< parameters taken from the incoming version
    std::vector<std::string> parameters_removed;  ///< parameters left out because the incoming branch removed them

    /// Whether some conflict was not decided by the policy: marked in `merged`, or, for an
    /// unnamed cell, listed in `conflicts` only.
    bool has_conflicts() const noexcept {
        for (const Conflict& c : conflicts) {
            if (!c.decided) return true;
        }
        return false;
    }
};

/// Merges three notebook documents in memory. The documents are changed (views write into
/// their cell and parameter objects); pass deep copies to keep them. `file_path` forms the
/// conflict labels ("<file_path>-current", "<file_path>-incoming") and, when not empty, is
/// named in front of every error. A null `base` is an ancestor without cells or parameters.
OLVEX_API MergeResult merge_documents(json::Value base, json::Value current, json::Value incoming,
                                      const std::string& file_path, const MergeOptions& options = {});

/// Reads the three versions (current, base, incoming, in this order), merges them cell by cell
/// and parameter by parameter, and writes the merged notebook over `current_file_path`.
/// `file_path` forms the conflict labels ("<file_path>-current", "<file_path>-incoming"); when
/// it differs from `current_file_path` (the work-tree path, where the three files are git's
/// temporary ones), errors name it and the version instead of the file read. An empty (or
/// white-space) ancestor file is an ancestor without cells or parameters. Conflicts do not
/// make the call fail; every failure is an olvex::Error thrown before the current file is
/// touched, which is replaced in one step (a new file renamed over it).
OLVEX_API MergeResult merge_files(const std::string& base_file_path, const std::string& current_file_path,
                                  const std::string& incoming_file_path, const std::string& file_path,
                                  const MergeOptions& options = {});

OLVEX_END_NAMESPACE
