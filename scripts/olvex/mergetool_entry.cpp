/*
 * Writes and removes the git config section that makes git mergetool run olvex, in the scope
 * given. Both directions first read the section's cmd and go on only if it ends in olvex's own
 * arguments, so a tool of the same name set up by someone else is kept. What was done is added to
 * the caller's Outcome as messages.
 */
#include "mergetool_entry.hpp"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <vector>

#include "driver_line.hpp"
#include "git.hpp"
#include "olvex/errors.hpp"

namespace olvex::front {

namespace {

std::string this_program() {
    std::vector<char> buf(PATH_MAX + 1);
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) throw SystemError(std::string("cannot tell where olvex is installed: ") + std::strerror(errno));
    // readlink does not end the text with a zero byte, so the string is built from the returned
    // length.
    return std::string(buf.data(), static_cast<std::size_t>(n));
}

std::optional<std::string> entry(Scope scope, const std::string& key) {
    const GitResult r = run_git({"config", config_option(scope), "--get", key});
    // git config --get exits with 1 when the key is not set, which is an ordinary answer here; any
    // other failure is thrown.
    if (r.exit_status == 1) return std::nullopt;
    if (r.exit_status != 0) throw SystemError("git config failed: " + chomp(r.err));
    return chomp(r.out);
}

bool ours(const std::string& command) {
    // Only the end of the command is compared, so an entry written by olvex from another install
    // path still counts as ours. The strict size test asks for some program in front of the
    // arguments.
    return command.size() > kMergetoolArguments.size() &&
           command.compare(command.size() - kMergetoolArguments.size(), std::string::npos, kMergetoolArguments) == 0;
}

}  // namespace

std::string mergetool_command_line(std::string_view program) {
    return shell_quote(program) + " " + std::string(kMergetoolArguments);
}

void register_mergetool(Scope scope, const std::string& name, Outcome& outcome) {
    const std::string section = "mergetool." + name;
    const std::string where = std::string(" (") + config_name(scope) + ")";
    const std::optional<std::string> present = entry(scope, section + ".cmd");
    // Checked before the first write, so a foreign section is not left half changed. A section
    // without a cmd is filled in.
    if (present && !ours(*present)) {
        outcome.messages.push_back("left " + section + " alone: olvex did not write it (" + *present + ")" + where);
        return;
    }
    bool changed = false;
    // trustExitCode makes git go by the tool's exit status to tell whether the file is resolved,
    // so it belongs with cmd.
    for (const auto& [key, value] : {std::pair{std::string("cmd"), mergetool_command_line(this_program())},
                                     std::pair{std::string("trustExitCode"), std::string("true")}}) {
        // A missing key compares unequal and is written. Registering again with the same values
        // writes nothing and adds no message.
        if (entry(scope, section + "." + key) == value) continue;
        git_output({"config", config_option(scope), section + "." + key, value});
        outcome.messages.push_back("set " + section + "." + key + " = " + value + where);
        changed = true;
    }
    if (changed) {
        outcome.messages.push_back("git mergetool --tool=" + name + " now walks a notebook's conflicts one by one");
    }
}

void unregister_mergetool(Scope scope, const std::string& name, Outcome& outcome) {
    const std::string section = "mergetool." + name;
    const std::optional<std::string> present = entry(scope, section + ".cmd");
    if (!present || !ours(*present)) return;
    // The whole section goes, including keys in it that olvex did not set.
    git_output({"config", config_option(scope), "--remove-section", section});
    outcome.messages.push_back("removed " + section + " (" + config_name(scope) + ")");
}

}  // namespace olvex::front
