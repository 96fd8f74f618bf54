/*
 * Maps a scope to git's option, a display name and the path of its attributes file.
 * attributes_path picks the helper for the scope, and each helper asks git first; the user's falls
 * back on environment variables and the system's on git's exec path. A path that cannot be found
 * ends in SystemError, so callers need not test for an empty string when they pass one of the
 * three scopes.
 */
#include "config_scope.hpp"

#include <cstdlib>

#include "git.hpp"
#include "olvex/errors.hpp"

namespace olvex::front {

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v == nullptr ? std::string() : std::string(v);
}

std::string user_attributes_path() {
    GitResult r = run_git({"config", "--global", "--type=path", "--get", "core.attributesFile"});
    if (r.exit_status == 0 && !chomp(r.out).empty()) return chomp(r.out);
    // Exit status 1 is how git config reports a key that is not set, so it leads on to the
    // defaults below. Another non-zero status is a real failure and must not pass for an unset
    // key.
    if (r.exit_status != 0 && r.exit_status != 1) throw SystemError("git config failed: " + chomp(r.err));
    if (const std::string xdg = env("XDG_CONFIG_HOME"); !xdg.empty()) return xdg + "/git/attributes";
    if (const std::string home = env("HOME"); !home.empty()) return home + "/.config/git/attributes";
    throw SystemError("cannot tell where the user's attributes file is: neither XDG_CONFIG_HOME nor HOME is set");
}

std::string system_attributes_path() {
    GitResult r = run_git({"var", "GIT_ATTR_SYSTEM"});
    if (r.exit_status == 0 && !chomp(r.out).empty()) return chomp(r.out);
    // A git too old to say: its build keeps the file in <prefix>/etc, and in /etc for the
    // prefix /usr. The prefix is two folders above git's exec path (<prefix>/lib/git-core).
    std::string exec_path = chomp(git_output({"--exec-path"}));
    while (exec_path.size() > 1 && exec_path.back() == '/') exec_path.pop_back();
    std::string prefix = exec_path;
    // Each turn cuts the last folder together with its slash: /usr/local/libexec/git-core becomes
    // /usr/local/libexec, then /usr/local, which gives /usr/local/etc/gitattributes. From
    // /usr/lib/git-core the prefix is /usr, hence /etc/gitattributes.
    for (int up = 0; up < 2; ++up) {
        const std::size_t slash = prefix.rfind('/');
        if (slash == std::string::npos) throw SystemError("cannot tell where git's system attributes file is from its exec path " + exec_path);
        prefix.erase(slash);
    }
    return prefix == "/usr" ? "/etc/gitattributes" : prefix + "/etc/gitattributes";
}

}  // namespace

const char* config_option(Scope scope) noexcept {
    switch (scope) {
        case Scope::Repository: return "--local";
        case Scope::User: return "--global";
        case Scope::System: return "--system";
    }
    return "--local";
}

const char* config_name(Scope scope) noexcept {
    switch (scope) {
        case Scope::Repository: return "repository config";
        case Scope::User: return "user config";
        case Scope::System: return "system config";
    }
    return "config";
}

std::string work_tree_top() {
    GitResult r = run_git({"rev-parse", "--show-toplevel"});
    const std::string top = chomp(r.out);
    if (r.exit_status != 0 || top.empty()) {
        throw SystemError("not inside a git work tree");
    }
    return top;
}

std::string attributes_path(Scope scope) {
    switch (scope) {
        case Scope::Repository:
            // The error is thrown again with the options that work outside a work tree;
            // work_tree_top knows no scope, so it cannot suggest them itself.
            try {
                return work_tree_top() + "/.gitattributes";
            } catch (const SystemError& e) {
                throw SystemError(std::string(e.what()) + " (--global registers for the user, --system for the system)");
            }
        case Scope::User: return user_attributes_path();
        case Scope::System: return system_attributes_path();
    }
    return {};
}

}  // namespace olvex::front
