// InProcessMerge: the source merges of one merge run inside the process, by libgit2's three-way
// file merge, wherever that gives the lines that `git merge-file` gives; every merge for which it
// cannot promise that goes to git as before.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "olvex/notemerge/git_runner.hpp"
#include "olvex/notemerge/merge.hpp"
#include "olvex/notemerge/source_merge.hpp"

namespace olvex {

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
    /// done, merge() hands every merge to git.
    void prepare();

    /// Counts one source merge that the merge needs. The preparation costs about as much as a
    /// handful of merges through git (mostly loading libgit2, once per process), so it starts
    /// only with the request that makes kStartAfter, the merges before it going to git.
    void requested();
    static constexpr std::size_t kStartAfter = 8;

    /// Waits for the preparation (starting it if need be) and tells whether merges run here.
    bool ready();
    /// After ready(): why merges go to git, or empty when they run here.
    std::string why_not() const;

    /// The lines run_source_merge(g, texts) returns, or with `favour` those of `git merge-file
    /// --ours` (Side::Current) or `--theirs` (Side::Incoming), merged in the process; nothing
    /// when the merge must go to git: the preparation is not done or found a difference, or
    /// the texts are ones it makes no promise for (refusal()). Never waits; safe on any thread.
    std::optional<std::vector<std::string>> merge(const SourceTexts& texts,
                                                  std::optional<Side> favour = std::nullopt) const;

    /// Why `texts` go to git whatever the preparation found, or nullptr: a label missing, empty,
    /// not UTF-8 or holding a line break or NUL byte; a text holding a NUL byte (git refuses
    /// those) or too large; a text or label holding the temporary directories' prefix (the
    /// label replacement of run_source_merge could match there).
    static const char* refusal(const SourceTexts& texts);

private:
    void get_ready() noexcept;
    std::string preparation_result();

    const GitRunner g_;
    const Settings settings_;
    std::once_flag started_;
    std::thread thread_;
    std::atomic<bool> done_{false};
    std::atomic<bool> stopping_{false};
    bool here_ = false;    // written before done_ is set, read after it is seen
    std::string why_not_;  // likewise
    std::atomic<std::size_t> requests_{0};
    mutable std::atomic<std::size_t> merged_here_{0}, handed_to_git_{0};
};

/// The in-process merge that `options` ask for, or none. Its preparation starts at once when the
/// files at `paths` hold kPrepareWhileReading bytes or more together: reading them takes longer.
std::unique_ptr<InProcessMerge> in_process_merge_for(const MergeOptions& options,
                                                     std::initializer_list<const std::string*> paths = {});
constexpr std::uintmax_t kPrepareWhileReading = std::uintmax_t{4} << 20;

/// The source merge of `texts`: in the process where `in_process` is given and can promise the
/// lines of git (counting the request, see requested()), through `git merge-file` with
/// run_source_merge otherwise.
std::vector<std::string> merge_source_texts(const GitRunner& g, const SourceTexts& texts, InProcessMerge* in_process);

}  // namespace olvex
