// Writing json::Value in the notebook text form: one line, ", " and ": " separators, members
// in stored order, ASCII only (other characters as lower-case \u escapes, astral characters as
// surrogate pairs), integers with all their digits, doubles as the shortest text that reads
// back to the same double, NaN/Infinity/-Infinity as such, and no final line feed.
#pragma once

#include <string>

#include "olvex/export.h"
#include "olvex/json/value.hpp"

OLVEX_BEGIN_NAMESPACE
namespace json {

/// The text form of `value`.
OLVEX_API std::string to_text(const Value& value);

/// Appends the text form of `value` to `out`.
OLVEX_API void append_text(const Value& value, std::string& out);

/// Writes the text form of `value` to the open file descriptor `fd` through a buffer, so the
/// whole text is never held in memory at once. Throws olvex::SystemError when a write fails.
OLVEX_API void write_fd(const Value& value, int fd);

/// The text form of one double ("0.5", "100.0", "1e-05", "1.5e+16", "NaN", "-Infinity").
OLVEX_API std::string double_text(double d);

}  // namespace json
OLVEX_END_NAMESPACE
