#include "olvex/notemerge/git_runner.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "olvex/errors.hpp"

extern char** environ;

namespace olvex {

namespace {

// Closes a descriptor when it goes out of scope.
struct Fd {
    int fd = -1;
    ~Fd() { reset(); }
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

struct FileActions {
    posix_spawn_file_actions_t actions;
    FileActions() { posix_spawn_file_actions_init(&actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
};

}  // namespace

// posix_spawn, not fork(): the merge may hold a large document, and copying its page tables
// for every run costs far more than the run itself.
GitRunner::Result GitRunner::run(const std::vector<std::string>& args) const {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw SystemError(std::string("cannot create a pipe: ") + std::strerror(errno));
    Fd out_read{fds[0]}, out_write{fds[1]};

    FileActions fa;
    posix_spawn_file_actions_addopen(&fa.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa.actions, out_write.fd, 1);
    posix_spawn_file_actions_adddup2(&fa.actions, out_write.fd, 2);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>("git"));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, "git", &fa.actions, nullptr, argv.data(), environ);
    if (rc != 0) {
        throw SystemError(std::string("cannot start git (it must be installed and on PATH): ") + std::strerror(rc));
    }
    out_write.reset();

    Result result{0, {}};
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(out_read.fd, buf, sizeof buf);
        if (n > 0) {
            result.output.append(buf, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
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

}  // namespace olvex
