/*
 * Loads a git attributes file as a list of lines, edits lines of the form "pattern
 * attribute=value", and replaces the file as a whole. The constructor reads everything, the edits
 * touch only the lines in memory and mark them as changed, and the disk is not written until save.
 * The driver methods are the attribute methods with "merge" filled in. Lines that are not removed
 * keep their text and order.
 */
#include "attributes_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "olvex/errors.hpp"
#include "file_io.hpp"

namespace olvex::front {

namespace {

// The words of an attributes line; none for a blank line or a comment.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    // The carriage return is dropped from the view only, so a line with a Windows ending compares
    // equal and is still written back as it was.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    // Tested on the first word, so a comment may be indented. Words are not empty, which makes the
    // inner front() valid.
    if (!out.empty() && out.front().front() == '#') out.clear();
    return out;
}

// Matches only a line of exactly two words: "*.ipynb merge=olvex" does for olvex, but neither
// "*.ipynb merge=olvex2" nor a line with a further attribute, which is thus not removed along with
// the driver. The length is compared first, which keeps the index and the substr calls in range.
bool names_value(std::string_view line, std::string_view attribute, std::string_view name) {
    const auto w = words(line);
    return w.size() == 2 && w[1].size() == attribute.size() + 1 + name.size() && w[1].substr(0, attribute.size()) == attribute &&
           w[1][attribute.size()] == '=' && w[1].substr(attribute.size() + 1) == name;
}


std::string error_text(int err) { return std::strerror(err); }

// Creates the folders above `path` that are missing.
void make_parents(const std::string& path) {
    // Starts at 1 to pass over the root slash, and leaves out the last part, which is the file:
    // "/a/b/c" creates "/a" and then "/a/b".
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string dir = path.substr(0, slash);
        if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
            throw SystemError(dir + ": cannot create the folder: " + error_text(errno));
        }
    }
}

}  // namespace

AttributesFile::AttributesFile(std::string path) : path_(std::move(path)) {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A file that does not exist counts as an empty one; save creates it if a line is added.
        if (errno == ENOENT) return;
        throw SystemError(path_ + ": cannot read the file: " + error_text(errno));
    }
    std::string all;
    char buf[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            all.append(buf, static_cast<std::size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            // Kept before close, which may overwrite errno. An interrupted read is simply tried
            // again.
            const int err = errno;
            ::close(fd);
            throw SystemError(path_ + ": cannot read the file: " + error_text(err));
        }
    }
    ::close(fd);
    std::size_t start = 0;
    while (start < all.size()) {
        const std::size_t nl = all.find('\n', start);
        // The last line has no newline, which is remembered so that save does not add one unasked:
        // "a\nb" gives two lines and final_newline_ false.
        if (nl == std::string::npos) {
            lines_.push_back(all.substr(start));
            final_newline_ = false;
            break;
        }
        lines_.push_back(all.substr(start, nl - start));
        start = nl + 1;
    }
}

std::string AttributesFile::driver_line(std::string_view pattern, std::string_view name) {
    return std::string(pattern) + " merge=" + std::string(name);
}

bool AttributesFile::has_driver_line(std::string_view pattern, std::string_view name) const {
    return has_attribute_line(pattern, "merge", name);
}

void AttributesFile::add_driver_line(std::string_view pattern, std::string_view name) {
    add_attribute_line(pattern, "merge", name);
}

std::vector<std::string> AttributesFile::remove_driver_lines(std::string_view name) {
    return remove_attribute_lines("merge", name);
}

std::string AttributesFile::attribute_line(std::string_view pattern, std::string_view attribute, std::string_view name) {
    return std::string(pattern) + " " + std::string(attribute) + "=" + std::string(name);
}

bool AttributesFile::has_attribute_line(std::string_view pattern, std::string_view attribute, std::string_view name) const {
    for (const std::string& line : lines_) {
        // Taking the first word is valid because names_value has just found two.
        if (names_value(line, attribute, name) && words(line)[0] == pattern) return true;
    }
    return false;
}

void AttributesFile::add_attribute_line(std::string_view pattern, std::string_view attribute, std::string_view name) {
    lines_.push_back(attribute_line(pattern, attribute, name));
    // An added line ends with a newline even if the file did not. The line before it gets one too,
    // as save puts a newline between lines.
    final_newline_ = true;
    changed_ = true;
}

std::vector<std::string> AttributesFile::remove_attribute_lines(std::string_view attribute, std::string_view name) {
    std::vector<std::string> removed, kept;
    for (std::string& line : lines_) {
        (names_value(line, attribute, name) ? removed : kept).push_back(std::move(line));
    }
    // What is kept stays in its old order, which matters to git, where a later matching line
    // overrides an earlier one.
    lines_ = std::move(kept);
    if (!removed.empty()) changed_ = true;
    return removed;
}

void AttributesFile::save() const {
    // Without an edit the file is not rewritten and keeps its timestamp.
    if (!changed_) return;
    const std::string target = io::write_target(path_);
    make_parents(target);

    std::string text;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        text += lines_[i];
        if (i + 1 < lines_.size() || final_newline_) text += '\n';
    }

    struct stat st {};
    mode_t mode = 0;
    if (::stat(target.c_str(), &st) == 0) {
        // An existing file keeps its permission bits.
        mode = st.st_mode & 07777;
    } else {
        // The mask can only be read by setting it, so it is put back at once. With a mask of 022 a
        // new file gets 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }

    // The temporary file lies in the target's folder, because rename cannot cross file systems.
    // For a path without a slash, npos + 1 wraps to 0, so the folder part is empty and the name is
    // the whole path.
    const std::size_t slash = target.rfind('/');
    std::string temp = target.substr(0, slash + 1) + "." + target.substr(slash + 1) + ".olvex-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) throw SystemError(path_ + ": cannot create a file beside it: " + error_text(errno));
    // Takes the error number as an argument because unlink may change errno. It always throws, so
    // no step after a failed one runs.
    auto fail = [&](int err) {
        ::unlink(temp.c_str());
        throw SystemError(path_ + ": cannot write the file: " + error_text(err));
    };
    if (const int err = io::write_all(fd, text); err != 0) {
        ::close(fd);
        fail(err);
    }
    // mkostemp creates the file for its owner alone, so the mode has to be set before the file
    // takes its place.
    if (::fchmod(fd, mode) != 0) {
        const int err = errno;
        ::close(fd);
        fail(err);
    }
    // A write error may show up only at close, so this is checked before the rename while the old
    // file is still whole.
    if (::close(fd) != 0) fail(errno);
    // Replaces the target in one step: a reader sees either the old content or the new, not a part
    // of it.
    if (::rename(temp.c_str(), target.c_str()) != 0) fail(errno);
}

}  // namespace olvex::front
