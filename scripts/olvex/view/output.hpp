// Writing what a view made: to standard output, or to a file that appears whole (a new file
// beside it, renamed over it), so that a failed write never leaves half a page.
#pragma once

#include <string>
#include <string_view>

namespace olvex::view {

/// Writes `text` to standard output (`path` empty or "-") or to the file `path`. Throws
/// olvex::SystemError naming the path on failure.
void write_output(const std::string& path, std::string_view text);

/// A new, private (mode 0600) file for a page in the temporary folder ($TMPDIR, else /tmp)
/// whose name ends in `suffix`; returns its path.
std::string new_temporary_file(const std::string& stem, const std::string& suffix);

}  // namespace olvex::view
