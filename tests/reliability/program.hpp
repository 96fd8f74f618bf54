// Running a built program as a test sees it: arguments, environment, standard input, another
// user, its own process group; standard output and standard error captured; a time limit.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace olvex::testing {

/// A path inside the build tree named by OLVEX_BUILD_DIR (the test fails without it).
std::string build_path(const std::string& relative);

struct RunOptions {
    /// Variables to set (or, with an empty optional, to remove) in the program's environment.
    std::map<std::string, std::optional<std::string>> env;
    /// Run as the unprivileged user `nobody_uid` through setpriv (only when the test runs as root).
    bool as_nobody = false;
    /// The user (and group) id of such a run: 65534, or one of the test's own, so that a
    /// limit on that user's processes counts only the run's.
    unsigned nobody_uid = 65534;
    /// Put the program in a process group of its own (for signalling it and its children).
    bool own_group = false;
    /// Text for standard input (otherwise /dev/null).
    std::string stdin_text;
    /// Words put in front of the command (a wrapper such as "prlimit --fsize=4096 --").
    std::vector<std::string> prefix;
    /// The working directory (otherwise the test's own).
    std::string cwd;
    int time_limit_seconds = 60;
};

struct RunResult {
    int exit_status = -1;  // 128 + signal number when killed by a signal
    int signal = 0;        // the signal that killed it, or 0
    bool timed_out = false;
    std::string out, err;
};

/// A started program; wait() collects it.
class Running {
public:
    Running(const std::string& program, const std::vector<std::string>& args, const RunOptions& options);
    ~Running();
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
    pid_t pid() const { return pid_; }
    RunResult wait();

private:
    pid_t pid_ = -1;
    int time_limit_ = 0;
    std::string dir_;  // holds the captured output
    bool collected_ = false;
};

/// Runs `program` with `args` to its end (or to the time limit, when it is killed).
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options = {});

/// Whether the tests run as root, where permission bits stop nothing.
bool running_as_root();

/// Whether this machine lets a run as the unprivileged user work at all (a root folder that
/// others cannot enter, as in some chroots, stops every such run).
bool unprivileged_runs_work();

/// Whether `text` is one line: it ends with a line feed and holds no other.
bool is_one_line(const std::string& text);

}  // namespace olvex::testing
