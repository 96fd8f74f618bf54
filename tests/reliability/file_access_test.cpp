// What a merge touches, seen by strace: olvexmerge and the git it starts write, create, rename
// or remove nothing outside the current file's directory and the temporary directory, and in
// the current file's directory olvexmerge opens only the three files it was given and its own
// merged file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "merge_run.hpp"

namespace olvex::testing {
namespace {

// One successful call from the log. The flags field holds the call's whole argument text, not just
// its flags, and writes() searches it for the O_ names.
struct Access {
    int pid;
    std::string call, path, flags;
};

// The added slash makes dir match whole path components only: /tmp/ab is not under /tmp/a. The
// directory does not count as under itself.
bool under(const std::string& path, const std::string& dir) { return path.rfind(dir + "/", 0) == 0; }

// The file calls in an strace -f -y log, their directory descriptor resolved: one per line.
std::vector<Access> file_calls(const std::string& log) {
    static const std::regex line(R"(^(\d+)\s+(\w+)\((.*)\)\s+=\s+(-?\d+).*$)");
    static const std::regex path_arg(R"re("((?:[^"\\]|\\.)*)")re");
    static const std::regex dir_fd(R"(^\d+<([^>]*)>, )");
    std::vector<Access> calls;
    std::istringstream in(log);
    for (std::string text; std::getline(in, text);) {
        std::smatch m;
        // Lines without a numeric result, such as exit notices, do not match and are skipped.
        // Calls that returned -1 are dropped because they changed nothing.
        if (!std::regex_match(text, m, line) || m[4] == "-1") continue;
        Access a{std::stoi(m[1]), m[2], "", m[3]};
        const std::string args = m[3];
        std::smatch p;
        if (!std::regex_search(args, p, path_arg)) continue;
        a.path = p[1];
        std::smatch d;
        // A relative name is joined to the directory that strace -y prints after the descriptor:
        // with descriptor 5 shown as /tmp/d and the name x, the path becomes /tmp/d/x. An empty
        // name stands for the descriptor's own object, so the printed path is used alone.
        if (a.path.rfind('/', 0) != 0 && std::regex_search(args, d, dir_fd)) {
            a.path = a.path.empty() ? std::string(d[1]) : std::string(d[1]) + "/" + a.path;
        }
        calls.push_back(a);
    }
    return calls;
}

bool writes(const Access& a) {
    static const char* const changing[] = {"mkdir", "mkdirat", "unlink", "unlinkat", "rmdir", "rename", "renameat",
                                           "renameat2", "link", "linkat", "symlink", "symlinkat", "chmod", "fchmodat",
                                           "truncate", "creat", "utimensat", "chown", "lchown", "fchownat"};
    for (const char* c : changing) {
        if (a.call == c) return true;
    }
    // An open counts as a write only if its arguments name a writing or creating flag; a plain
    // O_RDONLY open does not.
    const bool opens = a.call == "open" || a.call == "openat";
    return opens && (a.flags.find("O_WRONLY") != std::string::npos || a.flags.find("O_RDWR") != std::string::npos ||
                     a.flags.find("O_CREAT") != std::string::npos);
}

TEST(FileAccess, AMergeTouchesOnlyItsFilesAndItsTemporaryDirectory) {
    if (::access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
    Workspace ws;
    set_source(ws.current, 0, {"x = 10\n", "y = 2\n"});  // both edit: git merge-file runs
    set_source(ws.incoming, 0, {"x = 1\n", "y = 20\n"});
    ws.write();
    PrivateTmp tmp;
    const std::string log = ws.dir() + "-strace.log";
    RunOptions options;
    options.env["TMPDIR"] = tmp.path();
    // LeakSanitizer cannot work under ptrace (sanitizer builds).
    const char* asan = std::getenv("ASAN_OPTIONS");
    options.env["ASAN_OPTIONS"] = std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
    // -f also follows the git processes, -y prints the path behind each descriptor, which
    // file_calls needs, and %file limits the log to calls that take a file name.
    options.prefix = {"/usr/bin/strace", "-f", "-qq", "-y", "-e", "trace=%file", "-o", log};
    std::vector<std::string> args = ws.file_args();
    args.insert(args.end(), {"--file-path", "nb.ipynb"});
    const RunResult r = run_program(olvexmerge_path(), args, options);
    std::stringstream text;
    {
        // The log is read and deleted before the exit status is asserted, so a failed run leaves
        // no log behind.
        std::ifstream in(log);
        text << in.rdbuf();
    }
    ::unlink(log.c_str());
    ASSERT_EQ(r.exit_status, 0) << r.err;

    const std::vector<Access> calls = file_calls(text.str());
    ASSERT_FALSE(calls.empty());
    const int merge_pid = calls.front().pid;  // the first call is olvexmerge's own execve
    // Both must turn true by the end. Without them the test would also pass if git never ran or
    // TMPDIR was ignored, since the loop would have nothing to object to.
    bool saw_git = false, saw_scratch = false;
    const std::vector<std::string> given{ws.current_path(), ws.base_path(), ws.incoming_path()};
    for (const Access& a : calls) {
        if (a.call == "execve" && a.path.find("git") != std::string::npos) saw_git = true;
        if (under(a.path, tmp.path())) saw_scratch = true;
        if (writes(a)) {
            EXPECT_TRUE(under(a.path, ws.dir()) || under(a.path, tmp.path()) || a.path == "/dev/null")
                << "pid " << a.pid << " " << a.call << " " << a.path;
        }
        // olvexmerge is held to more than its writes: even a read-only open of an unexpected name
        // in the workspace fails here.
        if (a.pid == merge_pid && under(a.path, ws.dir()) && a.call != "execve") {
            const bool own = a.path.find("/.current.ipynb.olvexmerge-") != std::string::npos;
            EXPECT_TRUE(own || std::find(given.begin(), given.end(), a.path) != given.end())
                << a.call << " " << a.path;
        }
        // git has a tighter rule than the check above: its writes may not go to the workspace
        // directory either.
        if (a.pid != merge_pid && writes(a)) {
            EXPECT_TRUE(under(a.path, tmp.path()) || a.path == "/dev/null") << "git: " << a.call << " " << a.path;
        }
    }
    EXPECT_TRUE(saw_git);
    EXPECT_TRUE(saw_scratch);
}

}  // namespace
}  // namespace olvex::testing
