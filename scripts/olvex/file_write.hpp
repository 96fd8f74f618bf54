// Writing a file in one step: the bytes go to a new file beside it, which is renamed over it,
// so that a failure at any point leaves the old file as it was.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace olvex::front {

/// A new file beside its target, removed when it goes out of scope unless it was renamed over
/// the target.
class PendingFile {
public:
    /// Creates a hidden file in `target`'s folder holding `bytes`, with permission bits `mode`.
    /// Throws olvex::SystemError naming `target`.
    PendingFile(std::string target, std::string_view bytes, mode_t mode);
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile();

    const std::string& path() const noexcept { return path_; }
    /// Renames the new file over the target.
    void commit();

private:
    std::string target_;
    std::string path_;
};

/// Replaces `target` with `bytes` in one step, creating its folder when missing.
void replace_with(const std::string& target, std::string_view bytes, mode_t mode);

/// The permission bits of a new file: 0666, or 0777 for an executable one, less the umask.
mode_t new_file_mode(bool executable);

/// The permission bits of an existing file (following links); `fallback` when there is none.
mode_t file_mode(const std::string& path, mode_t fallback);

}  // namespace olvex::front
