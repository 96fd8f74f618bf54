#include "cleanup.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <time.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>

OLVEX_BEGIN_NAMESPACE
namespace cleanup {

namespace {

// A fixed table, so that the signal handler reads plain memory: a slot's path is complete
// before `used` is set, and `used` is cleared before the path is reused. The threads that
// remember and forget take turns through `table`; the handler reads used slots only, whose
// paths nobody writes.
struct Slot {
    std::atomic<bool> used{false};
    char path[PATH_MAX] = {};
};
constexpr int kSlots = 64;
// Initialized at compile time (zeroed memory): a start-up initializer would touch one page
// of the table for every slot in every process.
constinit Slot slots[kSlots];
std::mutex table;

// Paths about to be created and not yet remembered, and whether a handler has begun.
std::atomic<int> creating{0};
std::atomic<bool> stopping{false};

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void pause_briefly() noexcept {
    struct timespec t {0, 200000};  // 0.2 ms
    ::nanosleep(&t, nullptr);
}

// Removes the files directly inside `dir`, then `dir`.
void remove_directory_once(const char* dir) noexcept {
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

// Again when a file appeared meanwhile (a source merge on another thread, or its git, still
// writing).
void remove_directory(const char* dir) noexcept {
    for (int attempt = 0; attempt < 50; ++attempt) {
        remove_directory_once(dir);
        if (::access(dir, F_OK) != 0) return;
        pause_briefly();
    }
}

extern "C" void on_signal(int sig) {
    const int saved = errno;
    // Let paths that other threads are creating reach the list first (a second at most).
    stopping.store(true);
    for (int waited = 0; creating.load() != 0 && waited < 5000; ++waited) pause_briefly();
    remove_remembered();
    errno = saved;
    // The handler was installed with SA_RESETHAND: the signal, blocked until the handler
    // returns, then takes its default action.
    ::raise(sig);
}

}  // namespace

void remember(const std::string& path) noexcept {
    if (path.size() >= PATH_MAX) return;
    const std::lock_guard<std::mutex> lock(table);
    for (Slot& s : slots) {
        if (s.used.load()) continue;
        std::memcpy(s.path, path.c_str(), path.size() + 1);
        s.used.store(true);
        return;
    }
}

void forget(const std::string& path) noexcept {
    const std::lock_guard<std::mutex> lock(table);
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

Creating::Creating() noexcept {
    creating.fetch_add(1);
    allowed_ = !stopping.load();
}

Creating::~Creating() { creating.fetch_sub(1); }

void block_signals(void* old_mask) noexcept {
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : kSignals) sigaddset(&set, sig);
    ::pthread_sigmask(SIG_BLOCK, &set, static_cast<sigset_t*>(old_mask));
}

void remove_on_signals() {
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigfillset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (const int sig : kSignals) ::sigaction(sig, &action, nullptr);
}

}  // namespace cleanup
OLVEX_END_NAMESPACE
