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

/// Which conflicts are decided, and for which side. A cell or parameter named in `cells` or
/// `parameters` is decided for the side given there; every other conflict follows `others`.
/// The default marks every conflict.
struct ConflictPolicy {
    Policy others = Policy::Mark;
    std::vector<std::pair<std::string, Side>> cells;       ///< cell name -> side
    std::vector<std::pair<std::string, Side>> parameters;  ///< parameter name -> side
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
    IdSource new_id;
    /// Conflicts to decide instead of marking.
    ConflictPolicy policy;
    /// Source merges under way at once: 0 chooses, 1 runs each in the calling thread.
    unsigned workers = 0;
    SourceMerger source_merger = SourceMerger::Git;
    /// merge_files: write the result in the current file's layout (indentation, raw UTF-8 or
    /// ASCII escapes, final line feed) instead of the one-line form.
    bool keep_layout = false;
    /// merge_files: refuse a version that is not a pipeline notebook with a LayoutError before
    /// any merge work, instead of the error of the step that meets it.
    bool check_layout = false;
};

/// What a conflict concerns.
enum class ConflictKind : std::uint8_t {
    SourceRegion,    ///< both sides edited the same lines of a cell's source
    SplitOff,        ///< both sides changed a cell in ways that do not fit: incoming version split off
    NameClash,       ///< two cells of the result would bear one name
    RemovedChanged,  ///< one side removed a cell that the other side changed
    Parameter,       ///< a parameter both sides changed differently, or one removed and the other changed
};

/// One conflict the merge met: marked in the merged notebook, or decided by the policy.
struct Conflict {
    ConflictKind kind;
    std::string cell_id;   ///< the canvas id of the cell concerned; empty for a parameter
    std::string name;      ///< the cell's or parameter's name without conflict marks (may be empty)
    Side side;             ///< the side whose version carries the mark (or that the decision took)
    bool decided = false;  ///< decided by the policy instead of marked
};

/// A cell the result names: its canvas id and name.
struct CellRef {
    std::string cell_id;
    std::string name;
};

struct MergeResult {
    json::Value merged;                   ///< the merged notebook document
    std::vector<Conflict> conflicts;      ///< every conflict met, in the order met
    std::vector<CellRef> taken;           ///< cells the result takes from the incoming version
    std::vector<CellRef> merged_sources;  ///< cells whose source was merged three ways
    std::vector<CellRef> split_off;       ///< split-off cells (their new canvas ids)
    std::vector<std::string> parameters_taken;  ///< parameters taken from the incoming version

    /// Whether some conflict is left marked in `merged`.
    bool has_conflicts() const noexcept {
        for (const Conflict& c : conflicts) {
            if (!c.decided) return true;
        }
        return false;
    }
};

/// Merges three notebook documents in memory. The documents are changed (views write into
/// their cell and parameter objects); pass deep copies to keep them. `file_path` forms the
/// conflict labels ("<file_path>-current", "<file_path>-incoming").
OLVEX_API MergeResult merge_documents(json::Value base, json::Value current, json::Value incoming,
                                      const std::string& file_path, const MergeOptions& options = {});

/// Reads the three versions (current, base, incoming, in this order), merges them cell by cell
/// and parameter by parameter, and writes the merged notebook over `current_file_path`.
/// `file_path` only forms the conflict labels ("<file_path>-current", "<file_path>-incoming").
/// Conflicts do not make the call fail; every failure is an olvex::Error thrown before the
/// current file is touched, which is replaced in one step (a new file renamed over it).
OLVEX_API MergeResult merge_files(const std::string& base_file_path, const std::string& current_file_path,
                                  const std::string& incoming_file_path, const std::string& file_path,
                                  const MergeOptions& options = {});

OLVEX_END_NAMESPACE
