/*
 * Writes whole buffers to file descriptors and resolves paths to the files behind them.
 */
#include "file_io.hpp"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

OLVEX_BEGIN_NAMESPACE
namespace io {

int write_all(int fd, std::string_view data) noexcept {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // A write may take fewer bytes than asked: if 4 of 10 go out, the next call starts at byte
        // 4.
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

std::string write_target(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return path;
    std::string r(real);
    std::free(real);
    return r;
}

}  // namespace io
OLVEX_END_NAMESPACE
