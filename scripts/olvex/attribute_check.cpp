/*
 * Asks git which files a registration does not reach, and turns the answer into warnings and
 * messages on an Outcome. The attributes pattern becomes a pathspec for git ls-files, one invented
 * path is added for files still to come, and driver_status reports the merge attribute of each.
 * The registration must already be written when this runs, because the answers reflect the
 * attributes in force at that moment.
 */
#include "attribute_check.hpp"

#include <fnmatch.h>

#include <algorithm>

#include "config_scope.hpp"
#include "git.hpp"
#include "olvex/errors.hpp"

namespace olvex::front {

namespace {

// The pathspec that selects what an attributes pattern at the top of the work tree matches: a
// pattern without a slash matches a file's name in every folder, one with a slash the path
// from the top; '*' never crosses a slash.
std::string pathspec_of(std::string pattern) {
    const bool anywhere = pattern.find('/') == std::string::npos;
    if (!pattern.empty() && pattern.front() == '/') pattern.erase(0, 1);
    return anywhere ? ":(glob)**/" + pattern : ":(glob)" + pattern;
}

// A path the pattern matches, made from it: a wildcard becomes "x", a bracket its first
// character. Empty when the result does not match after all.
std::string sample_path(const std::string& pattern) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '*') {
            if (out.empty() || out.back() != 'x') out += 'x';
            while (i + 1 < pattern.size() && pattern[i + 1] == '*') ++i;
            if (i + 1 < pattern.size() && pattern[i + 1] == '/' && i >= 1 && pattern[i - 1] == '*') ++i;  // "**/"
        } else if (c == '?') {
            out += 'x';
        } else if (c == '[') {
            // The search skips the character right after the bracket, because a ']' in that place
            // belongs to the set. A bracket that is not closed gives no sample.
            const std::size_t end = pattern.find(']', i + 2);
            if (end == std::string::npos) return {};
            const char first = pattern[i + 1];
            // For a negated set '~' is a try at a character outside it; the match at the end
            // decides whether it was one.
            out += first == '!' || first == '^' ? '~' : first;
            i = end;
        } else if (c == '\\' && i + 1 < pattern.size()) {
            out += pattern[++i];
        } else {
            out += c;
        }
    }
    if (!out.empty() && out.front() == '/') out.erase(0, 1);
    const std::string anchored = pattern.front() == '/' ? pattern.substr(1) : pattern;
    // A pattern without a slash is compared with the last part of the path only. With one,
    // FNM_PATHNAME keeps '*' from matching a slash.
    const bool matches = anchored.find('/') == std::string::npos
                             ? ::fnmatch(anchored.c_str(), out.substr(out.rfind('/') + 1).c_str(), 0) == 0
                             : ::fnmatch(anchored.c_str(), out.c_str(), FNM_PATHNAME) == 0;
    return matches ? out : std::string();
}

// With -z git ends each path with a NUL, so "a\0b\0" gives two items and no empty third. Names
// with newlines or quotes arrive unaltered.
std::vector<std::string> split_nul(const std::string& text) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find('\0', pos);
        out.push_back(text.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
        if (end == std::string::npos) break;
        pos = end + 1;
    }
    return out;
}

}  // namespace

std::vector<FileStatus> turned_off(const std::string& pattern, const std::string& name) {
    std::string top;
    try {
        top = work_tree_top();
    } catch (const SystemError&) {
        return {};
    }
    // Run from the top, so that the pathspec and the listed paths are relative to it whatever the
    // current folder is.
    std::vector<std::string> paths = split_nul(git_output({"-C", top, "ls-files", "-z", "--", pathspec_of(pattern)}));
    if (const std::string sample = sample_path(pattern); !sample.empty()) {
        // The sample may be the name of a tracked file, which would otherwise be reported twice.
        if (std::find(paths.begin(), paths.end(), sample) == paths.end()) paths.push_back(sample);
    }
    // Full paths keep the query independent of the current folder; the prefix and its slash are
    // cut off again for the result.
    for (std::string& p : paths) p = top + "/" + p;

    std::vector<FileStatus> off;
    for (FileStatus& f : driver_status(name, pattern, paths).files) {
        if (f.merge == name) continue;
        f.path.erase(0, top.size() + 1);
        off.push_back(std::move(f));
    }
    return off;
}

bool uncommitted(const std::string& path) {
    // Porcelain output is empty for a file equal to HEAD, so a staged, modified or untracked one
    // gives true. The explicit option overrides a user setting that hides untracked files.
    return !git_output({"status", "--porcelain", "--untracked-files=all", "--", path}).empty();
}

void add_attribute_advice(const Registration& r, Outcome& outcome) {
    if (outcome.refused) return;
    // Keeps the output short: with five files there are three warnings and then "... and 2 more
    // files".
    constexpr std::size_t kShown = 3;
    const std::vector<FileStatus> off = turned_off(r.pattern, r.name);
    for (std::size_t i = 0; i < off.size() && i < kShown; ++i) {
        outcome.warnings.push_back("git does not merge " + off[i].path + " through the driver: another attributes line "
                                   "takes precedence and sets its merge attribute to '" + off[i].merge +
                                   "' (git check-attr -a -- " + off[i].path + " shows what applies)");
    }
    if (off.size() > kShown) outcome.warnings.push_back("... and " + std::to_string(off.size() - kShown) + " more files");
    if (!off.empty()) {
        auto& m = outcome.messages;
        const auto already = [](const std::string& line) { return line.rfind("already registered", 0) == 0; };
        // "Already registered" would read as if all were well beside the warnings, so those lines
        // give way to one that only says the registration is in place. It is added only if there
        // was such a line.
        if (std::find_if(m.begin(), m.end(), already) != m.end()) {
            m.erase(std::remove_if(m.begin(), m.end(), already), m.end());
            m.push_back("nothing changed: the registration of '" + r.name + "' for '" + r.pattern + "' is in place");
        }
    }
    // Only the repository's attributes file travels with commits; those of the user and the system
    // do not.
    if (r.scope == Scope::Repository) {
        const std::string path = attributes_path(r.scope);
        if (uncommitted(path)) {
            outcome.messages.push_back("commit " + path +
                                       ": git reads it from the work tree here, but other clones and branches get "
                                       "its lines only once it is committed (each user runs 'olvex register' once)");
        }
    }
}

}  // namespace olvex::front
