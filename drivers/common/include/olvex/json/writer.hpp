// Writing json::Value as text, in a layout (layout.hpp). The default layout is the notebook
// text form: one line, ", " and ": " separators, members in stored order, ASCII only (other
// characters as lower-case \u escapes, astral characters as surrogate pairs), integers with all
// their digits, doubles as the shortest text that reads back to the same double,
// NaN/Infinity/-Infinity as such, and no final line feed. Every layout gives the bytes that
// python3's json.dumps(obj, indent=N, ensure_ascii=E) gives for it (plus the line feed), except
// that a lone surrogate is always written as its \u escape.
//
// The writer refuses what it cannot write as JSON that reads back equal, rather than writing
// other bytes: a text or key that is not UTF-8 by the rule of value.hpp (olvex::EncodingError)
// and nesting deeper than the reader takes, kMaxDepth, which is also where a value that holds
// itself ends (olvex::TypeError). Nothing is written to a file descriptor after a refusal is
// known, but what was written before it stays.
#pragma once

#include <string>

#include "olvex/export.h"
#include "olvex/json/layout.hpp"
#include "olvex/json/value.hpp"

OLVEX_BEGIN_NAMESPACE
namespace json {

/// The text of `value` in `layout`.
OLVEX_API std::string to_text(const Value& value, const Layout& layout = {});

/// Appends the text of `value` in `layout` to `out`; on a refusal `out` is left as it was.
OLVEX_API void append_text(const Value& value, std::string& out, const Layout& layout = {});

/// Writes the text of `value` in `layout` to the open file descriptor `fd` through a buffer, so
/// the whole text is never held in memory at once. Throws olvex::SystemError when a write fails.
OLVEX_API void write_fd(const Value& value, int fd, const Layout& layout = {});

/// Writes the same text as write_fd, faster on several CPUs: when the value (or one of its
/// members) is an array of 512 items or more, the largest such array's items are written in
/// parts of a few hundred items, each part's text made on one of up to four threads and written
/// to `fd` in order by the calling thread. The parts made ahead take a few megabytes at a time.
/// No part of the value may change while it is written (the threads read it); reference
/// counts are not touched. A refusal (see above) comes from the first part that has one, after
/// the text before it was written.
OLVEX_API void write_fd_in_parts(const Value& value, int fd, const Layout& layout = {});

/// The text form of one double ("0.5", "100.0", "1e-05", "1.5e+16", "NaN", "-Infinity").
OLVEX_API std::string double_text(double d);

}  // namespace json
OLVEX_END_NAMESPACE
