/*
 * Writes a document to a temporary file in the target's own directory and renames it over the
 * target, so a reader of that path meets either the old content or the complete new one. The
 * temporary name stays registered for cleanup from its creation until it is renamed or unlinked.
 */
#include "write_result.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "olvex/errors.hpp"
#include "file_io.hpp"
#include "olvex/json/writer.hpp"
#include "cleanup.hpp"

OLVEX_BEGIN_NAMESPACE

void replace_file(const std::string& path, const json::Value& document, const json::Layout& layout) {
    const std::string target = io::write_target(path);
    const std::size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);

    struct stat st {};
    const bool had_file = ::stat(target.c_str(), &st) == 0;

    // "/a/b.ipynb" gives "/a/.b.ipynb.olvexmerge-XXXXXX", and a bare "b.ipynb" gives
    // "./.b.ipynb.olvexmerge-XXXXXX". mkostemp overwrites the X's in place, so temp then holds the
    // real name.
    std::string temp = dir + (slash == std::string::npos ? "/." : ".") + base + ".olvexmerge-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) throw SystemError(path + ": cannot create the merged file beside it: " + std::strerror(errno));
    cleanup::remember(temp);  // removed by the signal handlers if a signal stops the write

    auto discard = [&] {
        ::unlink(temp.c_str());
        cleanup::forget(temp);
    };
    // The error number comes in as an argument because the unlink in discard may change errno.
    auto fail = [&](const std::string& what, int err) {
        discard();
        throw SystemError(path + ": " + what + ": " + std::strerror(err));
    };
    try {
        json::write_fd(document, fd, layout);
    } catch (const SystemError& e) {
        ::close(fd);
        discard();
        throw SystemError(path + ": cannot write the merged file: " + e.what());
    } catch (...) {
        ::close(fd);
        discard();
        throw;
    }
    // Done on the descriptor before the rename, so the new file never stands at the target with
    // the temporary file's permissions.
    if (had_file) {
        if (::fchmod(fd, st.st_mode & 07777) != 0) {
            const int err = errno;
            ::close(fd);
            fail("cannot set the merged file's permissions", err);
        }
        // Keep the owner where the process may (as root); elsewhere the file is already ours.
        if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
        }
    }
    // Closing can still report a failed write, so it must succeed before the old file is replaced.
    if (::close(fd) != 0) fail("cannot write the merged file", errno);
    if (::rename(temp.c_str(), target.c_str()) != 0) fail("cannot replace the file", errno);
    cleanup::forget(temp);
}

OLVEX_END_NAMESPACE
