// GitRunner: runs commands of the git program, found on PATH, without a shell. Its standard
// output and standard error are captured apart, never shown.
#pragma once

#include <string>
#include <vector>

#include "olvex/errors.hpp"
#include "olvex/export.h"

OLVEX_BEGIN_NAMESPACE

/// git could not be started. Says why: not found on PATH, a resource limit (too many
/// processes, too little memory, no file descriptors left), or another error of the system.
class GitStartError : public SystemError {
public:
    /// `what` is the failed step's description, `error` its errno.
    GitStartError(const std::string& what, int error);
    ~GitStartError() override;
    /// Whether a limit on processes, memory or open files stopped it: the same start may
    /// work once other processes have ended.
    bool resource_limit() const noexcept { return resource_limit_; }

private:
    bool resource_limit_;
};

class GitRunner {
public:
    struct Result {
        int exit_status = 0;  // the program's exit status (128 + signal number when killed)
        std::string out;      // standard output
        std::string err;      // standard error
    };

    /// A runner without a working directory of its own: commands run in the caller's.
    GitRunner() = default;

    /// Runs `git` with `args`. Throws GitStartError when git cannot be started; a non-zero
    /// exit status is returned, not thrown.
    Result run(const std::vector<std::string>& args) const;
};

OLVEX_END_NAMESPACE
