// json::Layout: how a document is laid out as text — one line or indented, non-ASCII
// characters raw or escaped, a final line feed or none — and how to recognise the layout of
// a file's bytes. The settings are those of python3's json.dumps(obj, indent=N,
// ensure_ascii=E), plus the line feed.
#pragma once

#include <optional>
#include <string_view>

#include "olvex/export.h"

OLVEX_BEGIN_NAMESPACE
namespace json {

/// How a document is written as text; the default is the one-line form of the merge driver.
struct Layout {
    /// Spaces per nesting level, each item of a non-empty array or object on a line of its own
    /// ("," ends an item's line, ": " follows a key). Empty: the whole document on one line,
    /// ", " between items and ": " after keys (the default).
    std::optional<unsigned> indent = std::nullopt;
    /// Characters beyond U+007E as `\u` escapes (the default; characters beyond U+FFFF as two),
    /// or as their own UTF-8, DEL included. A lone surrogate is an escape either way.
    bool ensure_ascii = true;
    /// A line feed after the document.
    bool final_newline = false;

    /// Whether two layouts write alike.
    friend bool operator==(const Layout&, const Layout&) = default;
};

/// The notebook editor's own files: one space per level, raw UTF-8, a final line feed.
inline constexpr Layout kEditorLayout{1u, false, true};

/// The layout `text` is written in, or nothing when it follows no layout throughout. A file
/// is recognised when every run of white space between its tokens is what the layout writes
/// there, it ends as the layout ends, and it writes non-ASCII characters in one way (a file
/// that writes none is taken as ASCII when on one line, raw when indented). The tokens'
/// own spellings are not looked at: a number such as 1E5, an escape such as `\/` or a repeated
/// key is written in the writer's spelling. Never throws; any bytes may be given.
OLVEX_API std::optional<Layout> detect_layout(std::string_view text) noexcept;

}  // namespace json
OLVEX_END_NAMESPACE
