// Line diff: the unified line diff of two texts, through libgit2's buffer diff (git's own diff
// algorithm, so hunks read as `git diff` shows them).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace olvex::view {

struct DiffLine {
    char origin = ' ';  // ' ' context, '-' old side only, '+' new side only
    std::string text;   // without its line feed
};

struct Hunk {
    int old_start = 0, old_lines = 0, new_start = 0, new_lines = 0;
    std::vector<DiffLine> lines;
};

struct LineDiff {
    std::vector<Hunk> hunks;
    /// The texts differ only in a line feed after their last line: the hunks are empty, since
    /// a notebook's last source line usually has none and showing it on every change is noise.
    bool last_line_end_only = false;
};

/// The line diff of `old_text` and `new_text` with `context` lines around each change. A text
/// whose last line has no line feed is compared as if it had one. Throws olvex::SystemError
/// when libgit2 fails.
LineDiff diff_lines(std::string_view old_text, std::string_view new_text, int context);

/// The lines of `text`, each without its line feed (a final line feed ends the last line).
std::vector<std::string_view> split_lines(std::string_view text);

}  // namespace olvex::view
