#include "source_merges.hpp"

#include <signal.h>

#include <algorithm>

#include "cleanup.hpp"

OLVEX_BEGIN_NAMESPACE

namespace {

constexpr unsigned kMaxThreads = 16;

}  // namespace

unsigned SourceMerges::default_threads() noexcept {
    return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
}

SourceMerges::SourceMerges(const GitRunner& g, unsigned threads)
    : g_(g), max_threads_(threads == 0 ? default_threads() : std::min(threads, kMaxThreads)) {}

SourceMerges::~SourceMerges() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void SourceMerges::add(MergeCell target, SourceTexts texts) {
    // One thread more while there are no more threads than jobs and the pool allows; made
    // before the job is queued, so that a queued job always has a thread to run it.
    if (threads_.size() < max_threads_ && threads_.size() <= targets_.size()) {
        // The new thread starts with the signals blocked that the merge command handles, so
        // that its handlers run on this thread (cleanup.hpp).
        sigset_t old;
        cleanup::block_signals(&old);
        try {
            threads_.emplace_back([this] { work(); });
        } catch (...) {
            ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
            throw;
        }
        ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
    targets_.push_back(std::move(target));
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(Job{std::move(texts), {}, {}, false});
    }
    wake_.notify_one();
}

void SourceMerges::work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || next_ < jobs_.size(); });
        if (stopping_) return;
        Job& job = jobs_[next_++];
        lock.unlock();
        try {
            job.merged = run_source_merge(g_, job.texts);
        } catch (...) {
            job.error = std::current_exception();
        }
        job.texts = SourceTexts{};  // only the result is kept until it is applied
        lock.lock();
        job.done = true;
        ++done_;
        finished_.notify_all();
    }
}

void SourceMerges::wait_all() {
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [this] { return done_ == jobs_.size(); });
}

void SourceMerges::rethrow_first_failure() {
    wait_all();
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
