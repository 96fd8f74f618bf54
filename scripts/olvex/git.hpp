// Git: runs the git program, found on PATH, without a shell, and hands back its exit status
// with its standard output and standard error kept apart.
#pragma once

#include <string>
#include <vector>

namespace olvex::front {

struct GitResult {
    int exit_status = 0;  // 128 + signal number when git was killed
    std::string out;      // standard output
    std::string err;      // standard error
};

/// Runs `git args...` in the current directory. Throws olvex::SystemError when git cannot be
/// started; a non-zero exit status is returned, not thrown.
GitResult run_git(const std::vector<std::string>& args);

/// Runs git and returns its standard output; throws olvex::SystemError carrying git's own
/// message when it ends with a non-zero status.
std::string git_output(const std::vector<std::string>& args);

/// The output without its final line feed (the form of one-value answers such as rev-parse).
std::string chomp(std::string text);

}  // namespace olvex::front
