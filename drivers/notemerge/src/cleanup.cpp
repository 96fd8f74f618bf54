#include "olvex/notemerge/cleanup.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

namespace olvex::cleanup {

namespace {

// A fixed table, so that the signal handler reads plain memory: a slot's path is complete
// before `used` is set, and `used` is cleared before the path is reused.
struct Slot {
    std::atomic<bool> used{false};
    char path[PATH_MAX];
};
constexpr int kSlots = 16;
Slot slots[kSlots];

// Removes the files directly inside `dir`, then `dir`.
void remove_directory(const char* dir) noexcept {
    const int fd = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        alignas(8) char buffer[4096];
        for (;;) {
            const long n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
            if (n <= 0) break;
            for (long at = 0; at < n;) {
                const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
                const char* name = entry->d_name;
                if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) ::unlinkat(fd, name, 0);
                at += entry->d_reclen;
            }
        }
        ::close(fd);
    }
    ::rmdir(dir);
}

extern "C" void on_signal(int sig) {
    const int saved = errno;
    remove_remembered();
    errno = saved;
    // The handler was installed with SA_RESETHAND: the signal, blocked until the handler
    // returns, then takes its default action.
    ::raise(sig);
}

}  // namespace

void remember(const std::string& path) noexcept {
    if (path.size() >= PATH_MAX) return;
    for (Slot& s : slots) {
        if (s.used.load()) continue;
        std::memcpy(s.path, path.c_str(), path.size() + 1);
        s.used.store(true);
        return;
    }
}

void forget(const std::string& path) noexcept {
    for (Slot& s : slots) {
        if (s.used.load() && path == s.path) {
            s.used.store(false);
            return;
        }
    }
}

void remove_remembered() noexcept {
    for (Slot& s : slots) {
        if (!s.used.load()) continue;
        if (::unlink(s.path) != 0 && (errno == EISDIR || errno == EPERM)) remove_directory(s.path);
        s.used.store(false);
    }
}

void remove_on_signals() {
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigfillset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::sigaction(sig, &action, nullptr);
}

}  // namespace olvex::cleanup
