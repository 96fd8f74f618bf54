/*
 * Puts finished text on standard output or into a file, and makes uniquely named files in the
 * temporary folder. Text for a file goes into a temporary one beside the target, which is written,
 * given its permissions, closed and only then renamed over it. A step that fails after the
 * temporary exists removes it before throwing.
 */
#include "output.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "olvex/errors.hpp"
#include "file_io.hpp"

namespace olvex::view {

namespace {

std::string error_text(int err) { return std::strerror(err); }

}  // namespace

void write_output(const std::string& path, std::string_view text) {
    if (path.empty() || path == "-") {
        // EPIPE means the reader closed the pipe early, as a pager does on quitting, and counts as
        // a normal end.
        if (const int err = io::write_all(STDOUT_FILENO, text); err != 0 && err != EPIPE) {
            throw SystemError("cannot write to standard output: " + error_text(err));
        }
        return;
    }
    const std::string target = io::write_target(path);
    const std::size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    // It shares the target's folder because rename cannot move a file across file systems.
    std::string temp = dir + "." + base + ".olvex-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) throw SystemError(path + ": cannot create a file beside it: " + error_text(errno));
    auto fail = [&](int err) {
        ::close(fd);
        ::unlink(temp.c_str());
        throw SystemError(path + ": cannot write the file: " + error_text(err));
    };
    struct stat st {};
    mode_t mode = 0;
    if (::stat(target.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        // The mask can only be read by setting it, so it is put back at once; with mask 022 a new
        // file gets 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (const int err = io::write_all(fd, text); err != 0) fail(err);
    // mkostemp creates the file with mode 0600, so the wanted mode has to be set explicitly.
    if (::fchmod(fd, mode) != 0) fail(errno);
    if (::close(fd) != 0) {
        // errno is saved before unlink can overwrite it; fail() is not used because it would close
        // fd again.
        const int err = errno;
        ::unlink(temp.c_str());
        throw SystemError(path + ": cannot write the file: " + error_text(err));
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        throw SystemError(path + ": cannot write the file: " + error_text(err));
    }
}

std::string new_temporary_file(const std::string& stem, const std::string& suffix) {
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    if (dir.back() != '/') dir += '/';
    std::string clean;
    for (const char c : stem) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        clean += ok ? c : '_';
    }
    if (clean.size() > 60) clean.resize(60);
    std::string path = dir + "olvex-" + clean + "-XXXXXX" + suffix;
    // The suffix length tells mkostemps where the XXXXXX ends.
    const int fd = ::mkostemps(path.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd < 0) throw SystemError(dir + ": cannot create a file for the page: " + error_text(errno));
    ::close(fd);
    return path;
}

}  // namespace olvex::view
