// Reading JSON text into json::Value, following the notebook file rules: strict UTF-8, no
// byte-order mark, the literals NaN, Infinity and -Infinity, exact integers, members in order
// with a repeated key replacing the earlier value in place, and no text after the document.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "olvex/export.h"
#include "olvex/json/layout.hpp"
#include "olvex/json/value.hpp"

OLVEX_BEGIN_NAMESPACE
namespace json {

/// Deepest nesting of arrays and objects that reading accepts.
inline constexpr std::size_t kMaxDepth = 16384;

/// Parses one JSON document. Throws olvex::EncodingError for bytes that are not UTF-8 and
/// olvex::ParseError (with line and column) for anything else that is not a JSON document.
OLVEX_API Value parse(std::string_view text);

/// Parses as parse() does a text that is a read-only private mapping of a file (mmap with
/// PROT_READ and MAP_PRIVATE) and nothing else: as it reads, the reader gives the pages it has
/// passed back to the system, so that a file and its tree are not both resident at once (a
/// page read again comes back from the file). Text that does not lie inside one such mapping
/// (as /proc/self/maps lists them) is read as parse() reads it, giving nothing back.
OLVEX_API Value parse_file_mapping(std::string_view text);

/// Reads a whole file and parses it; error messages begin with the path. With `layout`, also
/// recognises the layout that the file's bytes are written in (detect_layout), from the same
/// bytes.
OLVEX_API Value read_file(const std::string& path, std::optional<Layout>* layout = nullptr);

/// Reads a whole file's bytes; olvex::SystemError names the path on failure.
OLVEX_API std::string read_file_bytes(const std::string& path);

/// Whether `text` is strict UTF-8 (no surrogate code points, no overlong forms).
OLVEX_API bool is_valid_utf8(std::string_view text) noexcept;

}  // namespace json
OLVEX_END_NAMESPACE
