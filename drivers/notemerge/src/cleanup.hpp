// Paths that must not outlive an interrupted merge: the temporary directories of source merges
// and the merged file being written beside the current one. Their owners register them while
// they exist and remove them as usual; the merge command's signal handlers remove whatever is
// registered when a signal stops the process mid-merge. Every call may come from any thread;
// threads other than the one that installed the handlers keep those signals blocked (see
// block_signals), so the handlers run on that thread.
#pragma once

#include <string>

#include "olvex/export.h"

OLVEX_BEGIN_NAMESPACE
namespace cleanup {

/// Puts `path` on the list (a file, or a directory holding only files). A path longer than
/// the platform's limit, or one more than the list holds (64), is not kept.
void remember(const std::string& path) noexcept;

/// Takes `path` off the list; call it after the path has been removed.
void forget(const std::string& path) noexcept;

/// Removes every path on the list, with only async-signal-safe calls.
void remove_remembered() noexcept;

/// Marks the time from just before a path is created to just after it is remembered: the
/// signal handlers wait until no such time is open before they remove anything. Once a
/// handler has begun, allowed() is false and the path must not be created.
class Creating {
public:
    Creating() noexcept;
    ~Creating();
    Creating(const Creating&) = delete;
    Creating& operator=(const Creating&) = delete;
    bool allowed() const noexcept { return allowed_; }

private:
    bool allowed_;
};

/// Blocks the signals that the handlers catch in the calling thread, for threads that create
/// remembered paths beside the one that handles them; returns the previous mask through `old`.
void block_signals(void* old_mask) noexcept;

/// Installs handlers for SIGINT, SIGTERM, SIGHUP and SIGQUIT that remove what is on the list
/// and then let the signal end the process as it would have.
void remove_on_signals();

}  // namespace cleanup
OLVEX_END_NAMESPACE
