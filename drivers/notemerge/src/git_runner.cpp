#include "git_runner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>

#include "olvex/errors.hpp"

extern char** environ;

OLVEX_BEGIN_NAMESPACE

namespace {

bool is_resource_limit(int error) {
    return error == EAGAIN || error == ENOMEM || error == EMFILE || error == ENFILE;
}

std::string start_message(const std::string& what, int error) {
    if (error == ENOENT) return "cannot start git: it is not installed, or not on PATH";
    if (is_resource_limit(error)) {
        return "cannot start git: " + what + ": a resource limit was reached (too many processes, too little memory " +
               "or no file descriptors left): " + std::strerror(error);
    }
    return "cannot start git: " + what + ": " + std::strerror(error);
}

}  // namespace

GitStartError::GitStartError(const std::string& what, int error)
    : SystemError(start_message(what, error)), resource_limit_(is_resource_limit(error)) {}

GitStartError::~GitStartError() = default;

namespace {

// Closes a descriptor when it goes out of scope.
struct Pipe {
    int fd[2] = {-1, -1};
    Pipe() {
        if (::pipe2(fd, O_CLOEXEC) != 0) throw GitStartError("cannot create a pipe", errno);
    }
    ~Pipe() {
        close_end(0);
        close_end(1);
    }
    void close_end(int i) {
        if (fd[i] >= 0) ::close(fd[i]);
        fd[i] = -1;
    }
};

struct FileActions {
    posix_spawn_file_actions_t actions;
    FileActions() { posix_spawn_file_actions_init(&actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
};

// Reads both pipes until git has closed them, so that neither can fill up and stall it.
void drain(Pipe& out, Pipe& err, GitRunner::Result& result) {
    pollfd fds[2] = {{out.fd[0], POLLIN, 0}, {err.fd[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    char buf[8192];
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            throw SystemError(std::string("cannot read from git: ") + std::strerror(errno));
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

// The git program that a search of PATH finds, found once for each value of PATH: the search
// of posix_spawnp tries every directory before git's own on every run. Only an absolute
// directory is kept (a relative one depends on the working directory); empty when the
// search is left to posix_spawnp (no PATH, or git not found: it reports that itself).
std::string git_on_path() {
    static std::mutex lock;
    static std::string searched_path, found;
    static bool searched = false;
    const char* env = std::getenv("PATH");
    if (env == nullptr) return {};
    const std::lock_guard<std::mutex> guard(lock);
    if (searched && searched_path == env) return found;
    searched_path = env;
    searched = true;
    found.clear();
    const std::string_view dirs(env);
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string_view::npos) end = dirs.size();
        const std::string_view dir = dirs.substr(start, end - start);
        start = end + 1;
        // posix_spawnp would look in the working directory here (or in a relative one): the
        // search is left to it.
        if (dir.empty() || dir.front() != '/') return found;
        std::string candidate = std::string(dir) + "/git";
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
            found = std::move(candidate);
            return found;
        }
    }
    return found;
}

}  // namespace

// posix_spawn, not fork(): the merge may hold a large document, and copying its page tables
// for every run costs far more than the run itself.
GitRunner::Result GitRunner::run(const std::vector<std::string>& args) const {
    Pipe out, err;
    FileActions fa;
    posix_spawn_file_actions_addopen(&fa.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa.actions, out.fd[1], 1);
    posix_spawn_file_actions_adddup2(&fa.actions, err.fd[1], 2);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>("git"));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    const std::string git = git_on_path();
    int rc = git.empty() ? ENOENT : ::posix_spawn(&pid, git.c_str(), &fa.actions, nullptr, argv.data(), environ);
    // Not found where it was (removed since, say): the search of PATH decides, and reports.
    if (rc != 0) rc = ::posix_spawnp(&pid, "git", &fa.actions, nullptr, argv.data(), environ);
    if (rc != 0) throw GitStartError("cannot run the program", rc);
    out.close_end(1);
    err.close_end(1);

    Result result;
    drain(out, err, result);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) throw SystemError(std::string("cannot wait for git: ") + std::strerror(errno));
    }
    if (WIFEXITED(status)) {
        result.exit_status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.exit_status = 128 + WTERMSIG(status);
    }
    // No guess from the exit status: `git merge-file` exits with the number of conflicts,
    // capped at 127, so 127 is an ordinary result. posix_spawnp reports a git that cannot be
    // executed through its return value above.
    return result;
}

OLVEX_END_NAMESPACE
