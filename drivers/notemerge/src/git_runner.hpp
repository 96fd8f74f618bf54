// GitRunner: runs commands of the git program, found on PATH, without a shell. Its standard
// output and standard error are captured apart, never shown.
#pragma once

#include <string>
#include <vector>

#include "olvex/export.h"

OLVEX_BEGIN_NAMESPACE

class GitRunner {
public:
    struct Result {
        int exit_status = 0;  // the program's exit status (128 + signal number when killed)
        std::string out;      // standard output
        std::string err;      // standard error
    };

    /// A runner without a working directory of its own: commands run in the caller's.
    GitRunner() = default;

    /// Runs `git` with `args`. Throws olvex::SystemError when git cannot be started; a
    /// non-zero exit status is returned, not thrown.
    Result run(const std::vector<std::string>& args) const;
};

OLVEX_END_NAMESPACE
