/*
 * Settles which driver program to name and tests it before handing it back. An empty request looks
 * beside the running program, a word without a slash is searched for on PATH, and anything else is
 * taken as a path. Each way ends in the same file test, and a SystemError tells which one failed.
 */
#include "driver_program.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "olvex/errors.hpp"

namespace olvex::front {

namespace {

std::string current_directory() {
    std::vector<char> buf(PATH_MAX);
    if (::getcwd(buf.data(), buf.size()) == nullptr) {
        throw SystemError(std::string("cannot tell the current folder: ") + std::strerror(errno));
    }
    return buf.data();
}

// Links are followed. The regular-file test is needed because access() with X_OK also succeeds on
// a folder that may be searched.
bool executable(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string beside_this_program() {
    std::vector<char> buf(PATH_MAX + 1);
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) throw SystemError(std::string("cannot tell where olvex is installed: ") + std::strerror(errno));
    // readlink() writes no terminating zero, so the length has to come from n.
    const std::string self(buf.data(), static_cast<std::size_t>(n));
    // The cut falls just after the last slash: /opt/bin/olvex gives /opt/bin/olvexmerge.
    const std::string driver = self.substr(0, self.rfind('/') + 1) + "olvexmerge";
    if (!executable(driver)) {
        throw SystemError("no olvexmerge beside olvex (" + driver + "); name the driver with --driver PATH");
    }
    return driver;
}

bool on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "";
    for (std::size_t start = 0;;) {
        const std::size_t colon = dirs.find(':', start);
        const std::string dir = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        // An empty entry in PATH means the current folder, as it does for the shell; an unset PATH
        // is handled as one such entry.
        if (executable((dir.empty() ? "." : dir) + "/" + name)) return true;
        if (colon == std::string::npos) return false;
        start = colon + 1;
    }
}

}  // namespace

std::string driver_program(const std::string& given) {
    if (given.empty()) return beside_this_program();
    if (given.find('/') == std::string::npos) {
        if (!on_path(given)) throw SystemError("driver '" + given + "' not found on PATH");
        return given;
    }
    const std::string absolute = given.front() == '/' ? given : current_directory() + "/" + given;
    if (!executable(absolute)) throw SystemError("driver '" + absolute + "' is not an executable file");
    return absolute;
}

}  // namespace olvex::front
