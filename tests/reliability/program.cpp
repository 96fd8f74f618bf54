/*
 * Starts a program in a child process with a chosen environment, user, process group and time
 * limit, and collects what it printed and how it ended. The Running constructor makes a scratch
 * directory, writes standard input there, builds the command line and spawns it; wait() polls for
 * the end and only then reads the two output files. Output goes to files, not pipes, so a child
 * that prints a lot never blocks on a full pipe. The destructor kills and reaps a child that
 * nobody waited for, then removes the scratch directory.
 */
#include "program.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace olvex::testing {

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Starts from the test's own environment and lays options.env over it, so a name given there wins.
// A name mapped to an empty optional stays in the map but is left out of the result, which unsets
// it for the child; an empty string instead sets it to nothing.
std::vector<std::string> environment(const RunOptions& options) {
    std::map<std::string, std::optional<std::string>> vars;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::size_t eq = entry.find('=');
        if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [name, value] : options.env) vars[name] = value;
    std::vector<std::string> out;
    for (const auto& [name, value] : vars) {
        if (value) out.push_back(name + "=" + *value);
    }
    return out;
}

// The pointers lead into the strings of `words`, which must stay alive and unchanged until the
// spawn is done. The closing null marks the end of the list, as exec requires.
std::vector<char*> pointers(std::vector<std::string>& words) {
    std::vector<char*> p;
    for (std::string& w : words) p.push_back(w.data());
    p.push_back(nullptr);
    return p;
}

// Whether an unprivileged user can reach and run `path`: every folder on the way must let
// others through. A build inside a private folder (root's home, say) cannot be run that way.
bool runnable_by_others(const std::filesystem::path& path) {
    std::error_code ec;
    const auto full = std::filesystem::absolute(path, ec);
    if (ec) return false;
    for (auto p = full; !p.empty(); p = p.parent_path()) {
        struct stat st {};
        if (::stat(p.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) return false;
        // The parent of the root is the root itself, so without this stop the loop would never
        // end.
        if (p == p.root_path()) break;
    }
    return true;
}

// A copy of `program` with the project's libraries beside it, in a folder that everybody can
// enter, for runs as an unprivileged user; removed when the test program ends.
class OpenCopy {
public:
    static const OpenCopy& of(const std::string& program) {
        // Made on the first call and kept in a static, so the files are copied once and not for
        // each run.
        static OpenCopy copy(program);
        return copy;
    }
    std::string program() const { return (dir_ / name_).string(); }
    std::string library_path() const { return dir_.string(); }
    ~OpenCopy() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

private:
    explicit OpenCopy(const std::string& program) : name_(std::filesystem::path(program).filename()) {
        std::string tmpl = "/tmp/olvex-open.XXXXXX";
        if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        dir_ = tmpl;
        ::chmod(dir_.c_str(), 0755);
        namespace fs = std::filesystem;
        fs::copy_file(program, dir_ / name_);
        const fs::path build = build_path("");
        for (const char* lib_dir : {"drivers/common", "drivers/notemerge", "drivers/notediff"}) {
            std::error_code ec;
            // With an error code, a library folder that does not exist gives an empty loop instead
            // of an exception.
            for (const auto& entry : fs::directory_iterator(build / lib_dir, ec)) {
                const std::string file = entry.path().filename().string();
                if (file.rfind("lib", 0) == 0 && file.find(".so") != std::string::npos) {
                    // Links are copied as links, so a versioned library name still leads to the
                    // file copied beside it.
                    fs::copy(entry.path(), dir_ / file, fs::copy_options::copy_symlinks | fs::copy_options::overwrite_existing);
                }
            }
        }
        for (const auto& entry : fs::directory_iterator(dir_)) {
            // chmod follows links, so only the real files are touched; a link's target may not
            // even be in this folder.
            if (!entry.is_symlink()) ::chmod(entry.path().c_str(), 0755);
        }
    }

    std::filesystem::path dir_;
    std::filesystem::path name_;
};

}  // namespace

std::string build_path(const std::string& relative) {
    const char* dir = std::getenv("OLVEX_BUILD_DIR");
    if (dir == nullptr || *dir == '\0') throw std::runtime_error("OLVEX_BUILD_DIR is not set");
    return std::string(dir) + "/" + relative;
}

bool running_as_root() { return ::geteuid() == 0; }

// The trial run happens once and its answer is kept. Without root it is true at once, because the
// constructor then ignores as_nobody and switches no user.
bool unprivileged_runs_work() {
    static const bool works = [] {
        if (!running_as_root()) return true;
        return std::system("setpriv --reuid=65534 --regid=65534 --clear-groups -- true >/dev/null 2>&1") == 0;
    }();
    return works;
}

// The first line feed must also be the last character: "ab\n" passes with both at 2, while
// "a\nb\n" fails with 1 against 3. Empty text fails; a lone line feed passes.
bool is_one_line(const std::string& text) {
    return !text.empty() && text.back() == '\n' && text.find('\n') == text.size() - 1;
}

Running::Running(const std::string& program, const std::vector<std::string>& args, const RunOptions& options)
    : time_limit_(options.time_limit_seconds) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "olvex-run.XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
    {
        std::ofstream in(dir_ + "/stdin", std::ios::binary);
        in << options.stdin_text;
    }

    // The command is built from the outside in: prefix, setpriv, program, arguments. A prefix such
    // as prlimit therefore still runs as root, and the limit it sets is inherited through the
    // change of user.
    std::vector<std::string> argv = options.prefix;
    RunOptions run_options = options;
    std::string run_program = program;
    if (options.as_nobody && running_as_root()) {
        const std::string uid = std::to_string(options.nobody_uid);
        for (const std::string& w : {std::string("setpriv"), "--reuid=" + uid, "--regid=" + uid, std::string("--clear-groups"),
                                     std::string("--")}) {
            argv.push_back(w);
        }
        if (!runnable_by_others(program)) {
            const OpenCopy& copy = OpenCopy::of(program);
            run_program = copy.program();
            // Set in the local copy of the options, so the caller's stay as they were; it replaces
            // any library path given there.
            run_options.env["LD_LIBRARY_PATH"] = copy.library_path();
        }
    }
    argv.push_back(run_program);
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = environment(run_options);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The child opens these files before it executes anything, so still as the test's user. A run
    // that setpriv then moves to another user inherits the open descriptors and needs no access to
    // the scratch directory.
    posix_spawn_file_actions_addopen(&fa, 0, (dir_ + "/stdin").c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, (dir_ + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, (dir_ + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, options.cwd.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Ignored and blocked signals survive an exec. Resetting both lets a signal sent by a test
    // have its default effect, even when the test runner itself was started with that signal
    // ignored.
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    if (options.own_group) {
        flags |= POSIX_SPAWN_SETPGROUP;
        // Group 0 means a new group whose id is the child's own pid, so kill(-pid()) reaches the
        // child and its descendants that stay in the group.
        posix_spawnattr_setpgroup(&attr, 0);
    }
    posix_spawnattr_setflags(&attr, flags);
    auto argp = pointers(argv);
    auto envp = pointers(env);
    // The error comes back as the return value, not in errno, hence strerror(rc) below. `argv` and
    // `env` must not change between taking the pointers and this call.
    const int rc = ::posix_spawnp(&pid_, argp[0], &fa, &attr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
}

Running::~Running() {
    // Once wait() has reaped the child, its pid may belong to another process, so it must not be
    // signalled again.
    if (!collected_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

RunResult Running::wait() {
    RunResult r;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(time_limit_);
    int status = 0;
    for (;;) {
        // WNOHANG returns 0 while the child still runs, which leaves room to check the deadline
        // between polls.
        const pid_t got = ::waitpid(pid_, &status, WNOHANG);
        if (got == pid_) break;
        if (std::chrono::steady_clock::now() > deadline) {
            // The killed child is still reaped, so its status is decoded below like any other:
            // signal 9 and exit status 137, with timed_out telling it from a kill by someone else.
            r.timed_out = true;
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    collected_ = true;
    if (WIFEXITED(status)) {
        r.exit_status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        r.signal = WTERMSIG(status);
        // The shell's convention: a child killed by SIGTERM (15) gives 143. Code that must tell
        // this from a plain exit with 143 looks at `signal`, which stays 0 for an exit.
        r.exit_status = 128 + r.signal;
    }
    r.out = slurp(dir_ + "/stdout");
    r.err = slurp(dir_ + "/stderr");
    return r;
}

RunResult run_program(const std::string& program, const std::vector<std::string>& args, const RunOptions& options) {
    Running running(program, args, options);
    return running.wait();
}

}  // namespace olvex::testing
