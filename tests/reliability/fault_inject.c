/* A preload library for the write-fault tests: makes chosen calls of the program under test
 * fail or be interrupted, as told by its environment:
 *   OLVEX_FAULT_RENAME=1            rename() fails with EIO
 *   OLVEX_FAULT_SIGNAL_ON_WRITE=N   the first write() into the merged file being written (a name
 *                                   holding ".olvexmerge-") sends the process signal N first */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int rename(const char* from, const char* to) {
    if (getenv("OLVEX_FAULT_RENAME") != NULL) {
        errno = EIO;
        return -1;
    }
    int (*real)(const char*, const char*) = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    return real(from, to);
}

ssize_t write(int fd, const void* data, size_t size) {
    static int signalled = 0;
    const char* sig = getenv("OLVEX_FAULT_SIGNAL_ON_WRITE");
    if (sig != NULL && !signalled) {
        char link[64], target[4096];
        snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t n = readlink(link, target, sizeof target - 1);
        if (n > 0) {
            target[n] = '\0';
            if (strstr(target, ".olvexmerge-") != NULL) {
                signalled = 1;
                kill(getpid(), atoi(sig));
            }
        }
    }
    ssize_t (*real)(int, const void*, size_t) = (ssize_t (*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    return real(fd, data, size);
}
