// InProcessMerge: the source merges of one merge run inside the process, by libgit2's three-way
// file merge, wherever that gives the lines that `git merge-file` gives; every merge for which it
// cannot promise that goes to git as before.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "git_runner.hpp"
#include "merge_state.hpp"
#include "olvex/export.h"
#include "olvex/notemerge/merge.hpp"
#include "source_merge.hpp"

OLVEX_BEGIN_NAMESPACE

class InProcessMerge {
public:
    struct Settings {
        /// Merge in the process with any git version, not only with those that the source-merge
        /// differential has been run against: for running the differential on a new version.
        bool any_git_version = false;
    };

    /// Merges whose git would be started through `g`.
    explicit InProcessMerge(const GitRunner& g, Settings settings);
    explicit InProcessMerge(const GitRunner& g) : InProcessMerge(g, Settings{}) {}
    /// Waits for the preparation if it is under way (it stops after its current step). With
    /// debug records shown, tells how many merges ran here and how many went to git.
    ~InProcessMerge();
    InProcessMerge(const InProcessMerge&) = delete;
    InProcessMerge& operator=(const InProcessMerge&) = delete;

    /// Starts the preparation on a thread of its own, once: asks git for its version, merges a
    /// small conflicting triple through `git merge-file` (which reads the user's configuration
    /// where the merge runs: merge.conflictStyle, and values it fails on) and opens libgit2 to
    /// merge the same triple; merges run here only if both give the same lines. Until it is
    /// done (or when it is never started), merge() hands every merge to git.
    void prepare();

    /// Whether prepare() has been called.
    bool started() const noexcept { return started_flag_.load(); }

    /// Waits for the preparation (starting it if need be) and tells whether merges run here.
    bool ready();
    /// After ready(): why merges go to git, or empty when they run here.
    std::string why_not() const;

    /// What run_source_merge(g, texts) returns — the lines, and the conflict regions counted as
    /// git counts them; with `texts.favor`, the lines of `git merge-file --ours` (Side::Current)
    /// or `--theirs` (Side::Incoming) — merged in the process; nothing when the merge must go
    /// to git: the preparation is not done or found a difference, or the texts are ones it
    /// makes no promise for (refusal()). Never waits; safe on any thread.
    std::optional<MergedSource> merge(const SourceTexts& texts) const;

    /// The source merge of `texts` as merge_source_texts runs it, counted for the debug record.
    MergedSource run(const GitRunner& g, const SourceTexts& texts) const;

    /// Why `texts` go to git whatever the preparation found, or nullptr: a label missing or
    /// empty (git's markers then name its temporary files); a text holding a NUL byte (git
    /// refuses those) or too large; a text or label holding the temporary directories' prefix
    /// (the label replacement of run_source_merge could match there).
    static const char* refusal(const SourceTexts& texts);

private:
    void get_ready() noexcept;
    bool waited() const;  // once started: waits for the preparation, tells whether merges run here
    std::string preparation_result();

    const GitRunner g_;
    const Settings settings_;
    std::once_flag started_;
    std::thread thread_;
    std::atomic<bool> started_flag_{false};
    std::atomic<bool> done_{false};
    std::atomic<bool> stopping_{false};
    bool here_ = false;    // written before done_ is set, read after it is seen
    std::string why_not_;  // likewise
    mutable std::atomic<std::size_t> merged_here_{0}, handed_to_git_{0};
};

/// The in-process merge that `options` ask for, or none.
std::unique_ptr<InProcessMerge> in_process_merge_for(const MergeOptions& options);

/// The cells that all three versions hold and whose source both sides changed: at most this
/// many source merges run in the kept-cells step.
std::size_t sources_both_changed(const MergeState& state);

/// From this many sources that both sides changed, the merge prepares its in-process merge
/// before the kept-cells step (with fewer, all go to git): the preparation, mostly opening
/// libgit2, costs about as much as this many merges through git spread over the pool's threads
/// (measured: even at 16 with 16 cores, well ahead with 2; see docs/source-merge.md).
constexpr std::size_t kWorthPreparing = 16;

/// The source merge of `texts`: in the process where `in_process` is given, its preparation
/// started (this waits for it: the merge started it because it has many source merges to do,
/// and starting git meanwhile would cost more) and it can promise the lines of git; through
/// `git merge-file` with run_source_merge otherwise.
MergedSource merge_source_texts(const GitRunner& g, const SourceTexts& texts, const InProcessMerge* in_process);

OLVEX_END_NAMESPACE
