// The UTF-8 rules of the JSON core, shared by the reader, the value factories and the writer.
// Private to the library.
//
// Two rules. A file's bytes must be strict UTF-8: no surrogate code points, no overlong forms,
// nothing beyond U+10FFFF. A text inside a value may also hold a lone surrogate (which a \u
// escape can express) in its three-byte generalised form, ED A0..BF 80..BF; a high surrogate
// directly followed by a low one is not lone (it would read back as one character) and is not
// allowed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "node.hpp"

OLVEX_BEGIN_NAMESPACE
namespace json::detail {

/// Length of the UTF-8 sequence that starts with the non-ASCII byte at s, or 0 when it is not
/// one. Strict, unless `surrogates`: then a surrogate code point's three-byte form counts too.
inline std::size_t utf8_sequence_length(const unsigned char* s, std::size_t available,
                                        bool surrogates = false) noexcept {
    const unsigned char c = s[0];
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED && !surrogates) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (available < len || s[1] < lo || s[1] > hi) return 0;
    for (std::size_t k = 2; k < len; ++k) {
        if ((s[k] & 0xC0) != 0x80) return 0;
    }
    return len;
}

/// Whether the valid sequence at s is a high surrogate's (ED A0..AF) or a low one's (ED B0..BF).
inline bool is_high_surrogate(const unsigned char* s) noexcept { return s[0] == 0xED && s[1] >= 0xA0 && s[1] <= 0xAF; }
inline bool is_low_surrogate(const unsigned char* s) noexcept { return s[0] == 0xED && s[1] >= 0xB0; }

/// The code point of the valid sequence of `len` bytes at s.
inline std::uint32_t utf8_decode(const unsigned char* s, std::size_t len) noexcept {
    std::uint32_t cp = len == 2 ? s[0] & 0x1Fu : len == 3 ? s[0] & 0x0Fu : s[0] & 0x07u;
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (s[k] & 0x3Fu);
    return cp;
}

/// Offset of the first byte that does not belong to a strict UTF-8 sequence, or text.size().
OLVEX_JSON_INTERNAL std::size_t first_invalid_utf8(std::string_view text) noexcept;

/// Offset of the first fault of a value's text (the second rule above), or text.size().
OLVEX_JSON_INTERNAL std::size_t first_invalid_text(std::string_view text) noexcept;

/// Throws olvex::EncodingError for the fault at `at` of the value text `text` ("not UTF-8: ...").
[[noreturn]] OLVEX_JSON_INTERNAL void throw_invalid_text(std::string_view text, std::size_t at);

/// Throws olvex::EncodingError unless `text` is a valid value text.
inline void require_valid_text(std::string_view text) {
    const std::size_t bad = first_invalid_text(text);
    if (bad != text.size()) throw_invalid_text(text, bad);
}

}  // namespace json::detail
OLVEX_END_NAMESPACE
