// Paths that must not outlive an interrupted merge: the temporary directories of source merges
// and the merged file being written beside the current one. Their owners register them while
// they exist and remove them as usual; the merge command's signal handlers remove whatever is
// registered when a signal stops the process mid-merge.
#pragma once

#include <string>

namespace olvex::cleanup {

/// Puts `path` on the list (a file, or a directory holding only files). A path longer than
/// the platform's limit, or one more than the list holds, is not kept.
void remember(const std::string& path) noexcept;

/// Takes `path` off the list; call it after the path has been removed.
void forget(const std::string& path) noexcept;

/// Removes every path on the list, with only async-signal-safe calls.
void remove_remembered() noexcept;

/// Installs handlers for SIGINT, SIGTERM, SIGHUP and SIGQUIT that remove what is on the list
/// and then let the signal end the process as it would have.
void remove_on_signals();

}  // namespace olvex::cleanup
