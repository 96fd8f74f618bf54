// One conflicted notebook on its way to being resolved: its three versions (git's index
// stages, or three named files), the decisions made on it so far, and the state of the file,
// which is written only through a merge of the three versions with a conflict policy.
//
// Between runs the decisions are kept in a record (resolve_record.hpp). A run builds on them
// only while the file still holds what the last run wrote; a file that still holds what the
// merge itself wrote starts from no decisions; any other content is an edit that a new write
// would lose, and the caller decides whether to go on.
#pragma once

#include <sys/types.h>

#include <array>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "file_write.hpp"
#include "olvex/json/value.hpp"
#include "olvex/notemerge/merge.hpp"
#include "record_store.hpp"

namespace olvex::front {

/// One of the three versions.
struct Version {
    std::optional<std::string> bytes;  // none: no such version (the ancestor of an add/add conflict)
    std::string id;                    // its blob id; empty when there is none
};

enum class FileState {
    Absent,      // no file there: nothing to lose
    AsMerged,    // what the merge of the three versions writes, conflicts marked
    AsResolved,  // what the last run wrote (or what git mergetool put back after that run)
    Changed,     // anything else: edits that a new write would lose
};

/// Where the pieces of one resolution come from.
struct ResolutionSource {
    std::string file;                // the file to write, as the user named it
    std::string label;               // its name in conflict labels and messages (the path in the work tree)
    std::array<Version, 3> versions; // ancestor, current, incoming
    std::string record_key;          // the path its record is kept under
    std::string record_dir;          // the folder of the records
    mode_t new_mode = 0644;          // permission bits when the file is not there
};

/// A merge written beside the file, not yet put in its place.
struct PendingWrite {
    MergeResult result;
    std::unique_ptr<PendingFile> file;
    std::string written_id;
    ConflictPolicy policy;
};

class Resolution {
public:
    /// Reads the versions (each must be a notebook) and finds out the file's state. Throws
    /// olvex::Error when a version cannot be read or merged.
    explicit Resolution(ResolutionSource source);

    const std::string& file() const noexcept { return source_.file; }
    const std::string& label() const noexcept { return source_.label; }
    FileState state() const noexcept { return state_; }
    /// The parsed versions: ancestor (an empty notebook when there is none), current, incoming.
    const std::array<json::Value, 3>& documents() const noexcept { return documents_; }

    /// The decisions the file holds: the last run's while it is as that run wrote it, none
    /// otherwise.
    const ConflictPolicy& decisions() const noexcept { return decisions_; }
    /// The decisions of the last run on these same versions, whatever the file holds now: what
    /// a run that replaces an edited file builds on.
    const ConflictPolicy& recorded() const noexcept { return recorded_; }
    /// Whether the file shows the decisions it holds: not when git mergetool put back what the
    /// file held before the last run.
    bool shows_decisions() const noexcept { return shows_decisions_; }

    /// The merge with `policy`, in memory.
    MergeResult merge(const ConflictPolicy& policy) const;

    /// Keeps a copy of the file's present content beside the record; returns where.
    std::string keep_copy() const;

    /// Merges with `policy` into a new file beside the file, in the current version's layout.
    PendingWrite prepare(const ConflictPolicy& policy) const;
    /// Puts the new file in place of the file (one rename) and records the decisions. With
    /// `put_back_expected` (the merge tool leaving conflicts) the record also holds for what the
    /// file holds now, which git mergetool puts back.
    void commit(PendingWrite& pending, bool put_back_expected = false);
    /// Forgets the decisions (once the file is staged).
    void forget() const;

private:
    MergeResult merge_with(const ConflictPolicy& policy, IdSource new_id) const;

    ResolutionSource source_;
    RecordStore store_;
    std::array<json::Value, 3> documents_;
    std::optional<std::string> present_;  // the file's bytes, when it is there
    std::string present_id_;              // their blob id
    bool shows_decisions_ = true;
    FileState state_ = FileState::Absent;
    ConflictPolicy decisions_;
    ConflictPolicy recorded_;
};

}  // namespace olvex::front
