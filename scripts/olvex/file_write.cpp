/*
 * Builds the new contents in a temporary file and puts it in place with a rename. PendingFile
 * keeps the temporary name in path_, and an empty path_ means there is nothing left to remove.
 * replace_with runs the steps in order: missing folders, temporary file, commit.
 */
#include "file_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "olvex/errors.hpp"
#include "file_io.hpp"

namespace olvex::front {

namespace {

[[noreturn]] void fail(const std::string& target, const char* what, int err) {
    throw SystemError(target + ": " + what + ": " + std::strerror(err));
}

// Climbs to the nearest existing folder and creates the rest on the way back: for a/b/c with
// nothing there, a is made before a/b.
void make_folders(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return;
    const std::string dir = path.substr(0, slash);
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0) return;
    make_folders(dir);
    if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) fail(dir, "cannot create the folder", errno);
}

}  // namespace

PendingFile::PendingFile(std::string target, std::string_view bytes, mode_t mode) : target_(std::move(target)) {
    const std::size_t slash = target_.rfind('/');
    // Staying in the target's folder keeps the rename within one file system; d/n becomes
    // d/.n.olvex-XXXXXX.
    std::string temp = slash == std::string::npos ? "." + target_ : target_.substr(0, slash + 1) + "." + target_.substr(slash + 1);
    temp += ".olvex-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) fail(target_, "cannot create a new file beside it", errno);
    path_ = temp;
    int err = io::write_all(fd, bytes);
    // mkostemp() creates the file with mode 0600; fchmod() then sets the wanted bits, unaffected
    // by the umask.
    if (err == 0 && ::fchmod(fd, mode) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    // The destructor does not run for a constructor that throws, so the file is removed here.
    if (err != 0) {
        ::unlink(path_.c_str());
        path_.clear();
        fail(target_, "cannot write a new file beside it", err);
    }
}

PendingFile::~PendingFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
}

void PendingFile::commit() {
    if (::rename(path_.c_str(), target_.c_str()) != 0) fail(target_, "cannot replace the file", errno);
    // Cleared only after success: when the rename fails, the destructor still removes the
    // temporary file.
    path_.clear();
}

void replace_with(const std::string& target, std::string_view bytes, mode_t mode) {
    make_folders(target);
    PendingFile(target, bytes, mode).commit();
}

mode_t new_file_mode(bool executable) {
    // The umask can be read only by setting it, so the second call puts it back. With 022 the
    // result is 0644, or 0755 for an executable.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return (executable ? 0777 : 0666) & ~mask;
}

mode_t file_mode(const std::string& path, mode_t fallback) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : fallback;
}

}  // namespace olvex::front
