#include "text_merge.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "cleanup.hpp"
#include "file_io.hpp"
#include "git_runner.hpp"
#include "olvex/errors.hpp"

namespace olvex::driver {

namespace {

std::string first_line(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    if (line.rfind("error: ", 0) == 0) line.erase(0, 7);
    return line;
}

// Replaces `path` (a symbolic link's target) with `bytes`: a new file beside it, with its
// permission bits, renamed over it. The new file is removed on failure and on a signal.
void replace_with(const std::string& path, const std::string& bytes) {
    const std::string target = io::write_target(path);
    const std::size_t slash = target.rfind('/');
    std::string temp = (slash == std::string::npos ? std::string("./.") + target
                                                    : target.substr(0, slash + 1) + "." + target.substr(slash + 1)) +
                       ".olvexmerge-XXXXXX";
    struct stat st {};
    const bool had_file = ::stat(target.c_str(), &st) == 0;
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) throw SystemError(path + ": cannot create the merged file beside it: " + std::strerror(errno));
    cleanup::remember(temp);
    int err = io::write_all(fd, bytes);
    if (err == 0 && had_file && ::fchmod(fd, st.st_mode & 07777) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(temp.c_str(), target.c_str()) != 0) err = errno;
    if (err != 0) ::unlink(temp.c_str());
    cleanup::forget(temp);
    if (err != 0) throw SystemError(path + ": cannot write the merged file: " + std::strerror(err));
}

}  // namespace

int merge_as_text(const std::string& base_path, const std::string& current_path, const std::string& incoming_path,
                  const TextLabels& labels, std::optional<int> marker_size) {
    // The result comes on standard output (-p) rather than over the current file, which git
    // would empty before it writes: a failed write must leave the current version whole.
    std::vector<std::string> args = {"merge-file", "-p", "-L", labels.current, "-L", labels.base, "-L", labels.incoming};
    if (marker_size) args.push_back("--marker-size=" + std::to_string(*marker_size));
    args.insert(args.end(), {"--", current_path, base_path, incoming_path});
    const GitRunner::Result run = GitRunner().run(args);
    // 0 is a clean merge and 1..127 counts the conflicts; above that git refused the files.
    if (run.exit_status > 127) {
        throw SystemError("git merge-file cannot merge the three versions as text: " + first_line(run.err));
    }
    replace_with(current_path, run.out);
    return run.exit_status;
}

}  // namespace olvex::driver
