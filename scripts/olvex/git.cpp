/*
 * Wraps GitRunner at two levels: run_git leaves the exit status to its caller, while git_output
 * turns a non-zero one into an exception built from git's standard error.
 */
#include "git.hpp"

#include "olvex/errors.hpp"
#include "git_runner.hpp"

namespace olvex::front {

GitResult run_git(const std::vector<std::string>& args) {
    GitRunner::Result r = GitRunner().run(args);
    return GitResult{r.exit_status, std::move(r.out), std::move(r.err)};
}

std::string chomp(std::string text) {
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

std::string git_output(const std::vector<std::string>& args) {
    GitResult r = run_git(args);
    if (r.exit_status != 0) {
        std::string message = chomp(r.err);
        // The prefix would only repeat "git config failed: ", which goes in front; when git
        // printed nothing, its exit status becomes the message.
        if (message.rfind("fatal: ", 0) == 0) message.erase(0, 7);
        if (message.empty()) message = "exit status " + std::to_string(r.exit_status);
        const std::string command = args.empty() ? "git" : "git " + args.front();
        throw SystemError(command + " failed: " + message);
    }
    return std::move(r.out);
}

}  // namespace olvex::front
