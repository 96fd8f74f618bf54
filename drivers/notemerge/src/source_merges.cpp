#include "source_merges.hpp"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <system_error>

#include "allowed_cpus.hpp"
#include "cleanup.hpp"

OLVEX_BEGIN_NAMESPACE

namespace {

constexpr unsigned kDefaultMaxThreads = 16;
// Threads per CPU that the process may use: a thread waits for its git most of the time, and
// on two CPUs three threads each kept them busiest (bench/PROFILE.md).
constexpr unsigned kThreadsPerCpu = 3;

// The waits between tries of a merge that a resource limit keeps from starting git: about
// 1.3 s in all, time for the processes that hold the limit to end.
constexpr std::chrono::milliseconds kRetryWaits[] = {std::chrono::milliseconds(5),   std::chrono::milliseconds(10),
                                                     std::chrono::milliseconds(20),  std::chrono::milliseconds(40),
                                                     std::chrono::milliseconds(80),  std::chrono::milliseconds(160),
                                                     std::chrono::milliseconds(320), std::chrono::milliseconds(640)};

bool stopped_by_resource_limit(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const GitStartError& e) {
        return e.resource_limit();
    } catch (...) {
        return false;
    }
}

}  // namespace

unsigned SourceMerges::default_threads() noexcept {
    return std::clamp(allowed_cpus() * kThreadsPerCpu, 1u, kDefaultMaxThreads);
}

SourceMerges::SourceMerges(const GitRunner& g, unsigned workers, const InProcessMerge* in_process)
    : g_(g), max_threads_(workers == 0 ? default_threads() : std::min(workers, kMaxWorkers)), in_process_(in_process) {
    // One worker is the calling thread itself.
    if (max_threads_ == 1) max_threads_ = 0;
}

SourceMerges::~SourceMerges() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void SourceMerges::start_thread() {
    // The new thread starts with the signals blocked that the merge command handles, so that
    // their handlers run on this thread (cleanup.hpp).
    sigset_t old;
    cleanup::block_signals(&old);
    try {
        threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
        // No more threads to be had (a process limit, say): the pool stays as it is.
        max_threads_ = static_cast<unsigned>(threads_.size());
    } catch (...) {
        ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
        throw;
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void SourceMerges::add(MergeCell target, SourceTexts texts) {
    // One thread more while there are no more threads than jobs and the pool allows; made
    // before the job is queued, so that a queued job always has a thread to run it.
    if (threads_.size() < max_threads_ && threads_.size() <= targets_.size()) start_thread();
    targets_.push_back(std::move(target));
    if (threads_.empty()) {
        // No pool: the merge runs now, in this thread.
        jobs_.push_back(Job{std::move(texts), {}, {}, false, false});
        run_inline(jobs_.back());
        ++next_;
        ++done_;
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(Job{std::move(texts), {}, {}, false, false});
    }
    wake_.notify_one();
}

void SourceMerges::run_inline(Job& job) {
    if (failed_) {
        // An earlier merge failed, and its failure is the one the merge reports: no need to
        // run this one.
        job.texts = SourceTexts{};
        job.done = true;
        return;
    }
    for (std::size_t attempt = 0;; ++attempt) {
        try {
            job.merged = merge_source_texts(g_, job.texts, in_process_);
            job.error = nullptr;
            break;
        } catch (const GitStartError& e) {
            job.error = std::current_exception();
            if (!e.resource_limit() || attempt == std::size(kRetryWaits)) break;
            std::this_thread::sleep_for(kRetryWaits[attempt]);
        } catch (...) {
            job.error = std::current_exception();
            break;
        }
    }
    job.texts = SourceTexts{};  // only the result is kept until it is applied
    job.done = true;
    failed_ = failed_ || job.error != nullptr;
}

void SourceMerges::work() {
    const ScratchReuse scratch;  // one directory for this thread's merges
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || next_ < jobs_.size(); });
        if (stopping_) return;
        Job& job = jobs_[next_++];
        lock.unlock();
        try {
            job.merged = merge_source_texts(g_, job.texts, in_process_);
        } catch (...) {
            job.error = std::current_exception();
            job.again = stopped_by_resource_limit(job.error);
        }
        if (!job.again) job.texts = SourceTexts{};  // only the result is kept until it is applied
        lock.lock();
        job.done = true;
        ++done_;
        finished_.notify_all();
    }
}

void SourceMerges::finish() {
    if (finished_all_) return;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        finished_.wait(lock, [this] { return done_ == jobs_.size(); });
    }
    bool again = false;
    for (const Job& job : jobs_) again = again || job.again;
    if (again) {
        // The threads hold processes of their own: they end before the merges run again.
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_) t.join();
        threads_.clear();
        for (Job& job : jobs_) {
            if (job.again) {
                job.again = false;
                run_inline(job);
            } else if (job.error) {
                failed_ = true;
            }
        }
    }
    finished_all_ = true;
}

void SourceMerges::rethrow_first_failure() {
    finish();
    for (const Job& job : jobs_) {
        if (job.error) std::rethrow_exception(job.error);
    }
}

std::vector<SourceConflicts> SourceMerges::apply() {
    rethrow_first_failure();
    std::vector<SourceConflicts> conflicts;
    conflicts.reserve(targets_.size());
    for (std::size_t i = 0; i < targets_.size(); ++i) {
        targets_[i].set_source(source_lines(std::move(jobs_[i].merged.lines)));
        conflicts.push_back(jobs_[i].merged.conflicts);
    }
    return conflicts;
}

OLVEX_END_NAMESPACE
