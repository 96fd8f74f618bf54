/*
 * Scans text for the first byte that breaks the UTF-8 rules and turns such a fault into an error.
 * Both scans share one loop that jumps over ASCII runs and checks each longer sequence in turn; a
 * template flag selects whether lone surrogates pass. A result equal to the text's size means no
 * fault, a smaller one is the fault's offset.
 */
#include "utf8.hpp"

#include <string>

#include "olvex/errors.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

OLVEX_BEGIN_NAMESPACE
namespace json::detail {

namespace {

// Offset of the first byte from i on that is not ASCII, or n.
inline std::size_t skip_ascii(const unsigned char* s, std::size_t i, std::size_t n) noexcept {
#if defined(__SSE2__)
    while (i + 16 <= n && _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i))) == 0) i += 16;
#endif
    while (i < n && s[i] < 0x80) ++i;
    return i;
}

template <bool Surrogates>
std::size_t first_fault(std::string_view text) noexcept {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    for (;;) {
        i = skip_ascii(s, i, n);
        if (i >= n) return n;
        const std::size_t len = utf8_sequence_length(s + i, n - i, Surrogates);
        if (len == 0) return i;
        // ED A0 BD ED B8 80 is refused at its first byte, while ED A0 BD alone passes. The low
        // half is looked at only when six bytes remain.
        if (Surrogates && is_high_surrogate(s + i) && i + 6 <= n &&
            utf8_sequence_length(s + i + 3, n - i - 3, true) == 3 && is_low_surrogate(s + i + 3)) {
            return i;
        }
        i += len;
    }
}

}  // namespace

std::size_t first_invalid_utf8(std::string_view text) noexcept { return first_fault<false>(text); }

std::size_t first_invalid_text(std::string_view text) noexcept { return first_fault<true>(text); }

void throw_invalid_text(std::string_view text, std::size_t at) {
    static const char* hex = "0123456789abcdef";
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    // The scan lets a lone high surrogate through, so one found at a fault starts a pair.
    if (utf8_sequence_length(s + at, text.size() - at, true) == 3 && is_high_surrogate(s + at)) {
        throw EncodingError("not UTF-8: a surrogate pair in three-byte form at offset " + std::to_string(at) +
                            " (a character beyond U+FFFF takes its four-byte form)");
    }
    const unsigned char b = s[at];
    throw EncodingError(std::string("not UTF-8: invalid byte 0x") + hex[b >> 4] + hex[b & 15] + " at offset " +
                        std::to_string(at));
}

}  // namespace json::detail
OLVEX_END_NAMESPACE
