/*
 * Asks git about the index and the repository by running git commands and parsing what they print.
 * Paths come in two forms: conflict_stages takes a path as seen from the current folder, while
 * unmerged_paths returns, and stage_path takes, paths from the work tree's top. A path found by
 * one of the first two can therefore be staged from whichever folder of the tree olvex runs in.
 */
#include "git_index.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "config_scope.hpp"
#include "git.hpp"
#include "olvex/errors.hpp"

namespace olvex::front {

namespace {

// A path for git that means exactly this file: no wildcards, no other pathspec magic.
std::string literal(const std::string& path) { return ":(literal)" + path; }

std::string absolute(const std::string& path) {
    if (!path.empty() && path.front() == '/') return path;
    std::vector<char> buf(PATH_MAX);
    if (::getcwd(buf.data(), buf.size()) == nullptr) {
        throw SystemError(std::string("cannot tell the current folder: ") + std::strerror(errno));
    }
    return std::string(buf.data()) + "/" + path;
}

// lstat does not follow links, so a dangling symbolic link counts as present. Any failure of
// lstat, not just a missing file, reads as absent.
bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

bool inside_work_tree() {
    const GitResult r = run_git({"rev-parse", "--is-inside-work-tree"});
    return r.exit_status == 0 && chomp(r.out) == "true";
}

std::optional<PathStages> conflict_stages(const std::string& file) {
    std::vector<PathStages> found =
        group_by_path(parse_unmerged_listing(git_output({"ls-files", "-u", "-z", "--full-name", "--", literal(file)})));
    if (found.empty()) return std::nullopt;
    // A pathspec that names a folder matches the files below it, so one argument can yield several
    // paths.
    if (found.size() > 1) throw SystemError(file + ": stands for several conflicted files; name one");
    return std::move(found.front());
}

// git ls-files lists only what lies below its folder; running it from the top covers the whole
// work tree.
std::vector<std::string> unmerged_paths() {
    std::vector<std::string> out;
    for (PathStages& p : group_by_path(parse_unmerged_listing(
             git_output({"-C", work_tree_top(), "ls-files", "-u", "-z", "--full-name"})))) {
        out.push_back(std::move(p.path));
    }
    return out;
}

std::string read_blob(const std::string& object) { return git_output({"cat-file", "blob", object}); }

std::vector<std::string> blob_ids(const std::vector<std::string>& paths) {
    std::vector<std::string> args = {"hash-object", "--no-filters", "--"};
    args.insert(args.end(), paths.begin(), paths.end());
    const std::string out = git_output(args);
    std::vector<std::string> ids;
    for (std::size_t start = 0; start < out.size();) {
        const std::size_t nl = out.find('\n', start);
        // Without a final newline, nl - start is a huge count that substr cuts to the end of the
        // text. With "a\nb\n" the ids are "a" and "b", and the loop ends as start reaches 4.
        ids.push_back(out.substr(start, nl - start));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    if (ids.size() != paths.size()) throw SystemError("git hash-object gave " + std::to_string(ids.size()) + " ids for " +
                                                      std::to_string(paths.size()) + " files");
    return ids;
}

// git may answer with a path relative to the current folder, such as ".git/MERGE_HEAD", so it is
// made absolute before use.
std::string git_path(const std::string& name) { return absolute(chomp(git_output({"rev-parse", "--git-path", name}))); }

void stage_path(const std::string& path) { git_output({"-C", work_tree_top(), "add", "--", literal(path)}); }

std::string operation_in_progress() {
    // The rebase folders are tested first because a rebase that stops on a commit can leave
    // CHERRY_PICK_HEAD too; it must still be told as a rebase.
    if (exists(git_path("rebase-merge")) || exists(git_path("rebase-apply"))) return "rebase";
    if (exists(git_path("CHERRY_PICK_HEAD"))) return "cherry-pick";
    if (exists(git_path("REVERT_HEAD"))) return "revert";
    if (exists(git_path("MERGE_HEAD"))) return "merge";
    return {};
}

}  // namespace olvex::front
