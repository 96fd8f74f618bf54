/*
 * Compares two texts in memory through libgit2 and returns the hunks as owned strings. Both texts
 * are first copied with a closing line feed, and equal copies return before the library is
 * touched. Otherwise libgit2 is initialised once per process, a patch is built over the two
 * copies, and its lines are copied out before the patch is freed. split_lines stands apart from
 * this path and returns views into its argument.
 */
#include "line_diff.hpp"

#include <git2.h>

#include <climits>
#include <mutex>

#include "olvex/errors.hpp"

namespace olvex::view {

namespace {

void init_libgit2() {
    static std::once_flag once;
    // If this throws, the flag stays unset and a later call tries again.
    std::call_once(once, [] {
        if (git_libgit2_init() < 0) throw SystemError("libgit2 could not be initialised");
    });
}

std::string with_final_line_feed(std::string_view text) {
    std::string out(text);
    if (!out.empty() && out.back() != '\n') out += '\n';
    return out;
}

std::string libgit2_message(const char* what) {
    const git_error* e = git_error_last();
    return std::string(what) + ": " + (e != nullptr && e->message != nullptr ? e->message : "libgit2 failed");
}

}  // namespace

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // "a\n\nb" gives "a", "" and "b"; "a\n" gives just "a", and an empty text gives no lines.
    while (start < text.size()) {
        const std::size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

LineDiff diff_lines(std::string_view old_text, std::string_view new_text, int context) {
    LineDiff result;
    const std::string a = with_final_line_feed(old_text), b = with_final_line_feed(new_text);
    // "x" against "x\n" ends here with the flag set. "" against "\n" goes on and shows one added
    // empty line, because an empty text is given no line feed.
    if (a == b) {
        result.last_line_end_only = old_text != new_text;
        return result;
    }
    init_libgit2();
    git_diff_options options = GIT_DIFF_OPTIONS_INIT;
    // Without FORCE_TEXT, a NUL byte would make libgit2 take the text as binary and give no line
    // hunks.
    options.flags = GIT_DIFF_FORCE_TEXT | GIT_DIFF_INDENT_HEURISTIC;
    options.context_lines = static_cast<std::uint32_t>(context < 0 ? 0 : context);
    options.interhunk_lines = 0;
    git_patch* patch = nullptr;
    if (git_patch_from_buffers(&patch, a.data(), a.size(), nullptr, b.data(), b.size(), nullptr, &options) < 0) {
        throw SystemError(libgit2_message("line diff"));
    }
    // Declared after a and b, so the patch is freed before the buffers it refers to, also when a
    // throw leaves the loop below.
    struct Free {
        git_patch* p;
        ~Free() { git_patch_free(p); }
    } guard{patch};
    const std::size_t hunks = git_patch_num_hunks(patch);
    result.hunks.reserve(hunks);
    for (std::size_t h = 0; h < hunks; ++h) {
        const git_diff_hunk* gh = nullptr;
        std::size_t count = 0;
        if (git_patch_get_hunk(&gh, &count, patch, h) < 0) throw SystemError(libgit2_message("line diff"));
        Hunk hunk{gh->old_start, gh->old_lines, gh->new_start, gh->new_lines, {}};
        hunk.lines.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            const git_diff_line* line = nullptr;
            if (git_patch_get_line_in_hunk(&line, patch, h, i) < 0) throw SystemError(libgit2_message("line diff"));
            const char origin = line->origin;
            if (origin != ' ' && origin != '-' && origin != '+') continue;  // no "no line feed" notes: both end in one
            std::string_view text(line->content, line->content_len);
            if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
            hunk.lines.push_back({origin, std::string(text)});
        }
        result.hunks.push_back(std::move(hunk));
    }
    return result;
}

}  // namespace olvex::view
