// SourceMerges: the source merges of one merge, run by a bounded pool of threads while the
// merge goes on, and written into their cells afterwards in the order in which they were
// decided. The threads see plain strings only; every json::Value stays on the calling thread.
//
// The pool degrades instead of failing: when no further thread can be had, the threads there
// are take the queue (none at all: each merge runs in the calling thread as it is added); a
// merge whose git could not be started for a resource limit runs again in the calling thread
// once the threads have ended, one at a time, waiting a little between tries while the limit
// holds.
//
// Each thread, and the calling thread for the merges it runs itself, makes one scratch
// directory for all its merges (ScratchReuse); each merge's files are removed as it ends, the
// directories when the threads end and when the object goes. Made and destroyed on one thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "git_runner.hpp"
#include "in_process_merge.hpp"
#include "merge_cell.hpp"
#include "scratch_dir.hpp"
#include "source_merge.hpp"

OLVEX_BEGIN_NAMESPACE

class SourceMerges {
public:
    /// At most `workers` merges at a time: 0 chooses (three for each CPU that the process may
    /// run on, at most 16), 1 runs each in the calling thread, more are capped at kMaxWorkers;
    /// in the process where `in_process` is given and can (merge_source_texts).
    explicit SourceMerges(const GitRunner& g, unsigned workers = 0, const InProcessMerge* in_process = nullptr);
    /// Lets running merges end, drops the others and joins the threads.
    ~SourceMerges();
    SourceMerges(const SourceMerges&) = delete;
    SourceMerges& operator=(const SourceMerges&) = delete;

    /// Queues the merge of `texts`, whose result becomes the source of `target`'s cell object.
    void add(MergeCell target, SourceTexts texts);

    /// Waits for every queued merge; rethrows the first failure in the order of add(), or else
    /// sets every target's source, in that order, and returns the conflicts of each merge, in
    /// the same order.
    std::vector<SourceConflicts> apply();

    /// Waits for every queued merge and rethrows the first failure, if there was one.
    void rethrow_first_failure();

    std::size_t size() const noexcept { return targets_.size(); }
    /// The threads started so far (none when every merge ran in the calling thread).
    std::size_t threads() const noexcept { return threads_.size(); }

    /// The pool size for `workers` = 0.
    static unsigned default_threads() noexcept;
    static constexpr unsigned kMaxWorkers = 64;

private:
    struct Job {
        SourceTexts texts;
        MergedSource merged;
        std::exception_ptr error;
        bool again = false;  // git could not start for a resource limit: run again inline
        bool done = false;
    };

    void work();
    // Runs `job` here and now, trying again for a while as long as a resource limit stops git.
    void run_inline(Job& job);
    // Waits for the threads' jobs, ends the threads and runs what they could not start.
    void finish();
    void start_thread();

    const GitRunner& g_;
    const ScratchReuse scratch_;  // the calling thread's, for the merges it runs itself
    unsigned max_threads_;
    const InProcessMerge* in_process_;
    std::vector<MergeCell> targets_;  // the calling thread's only
    bool finished_all_ = false;
    bool failed_ = false;  // a merge run in the calling thread failed

    std::mutex mutex_;
    std::condition_variable wake_;      // a job was queued, or the pool stops
    std::condition_variable finished_;  // a job is done
    std::deque<Job> jobs_;              // stable addresses as jobs are appended
    std::size_t next_ = 0;              // the first job that no thread has taken
    std::size_t done_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

OLVEX_END_NAMESPACE
