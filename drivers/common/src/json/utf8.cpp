#include "utf8.hpp"

#include <cstring>
#include <string>

#include "olvex/errors.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define OLVEX_UTF8_AVX2 1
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
        if (Surrogates && is_high_surrogate(s + i) && i + 6 <= n &&
            utf8_sequence_length(s + i + 3, n - i - 3, true) == 3 && is_low_surrogate(s + i + 3)) {
            return i;
        }
        i += len;
    }
}

#if defined(OLVEX_UTF8_AVX2)
#define OLVEX_AVX2 __attribute__((target("avx2"), always_inline)) inline

// The state of the strict UTF-8 check below between two blocks of 32 bytes.
struct Utf8Blocks {
    __m256i byte1_high, byte1_low, byte2_high;  // the tables
    __m256i error;
    __m256i prev;
    bool prev_ascii;
};

OLVEX_AVX2 __m256i high_nibbles(__m256i x) {
    return _mm256_and_si256(_mm256_srli_epi16(x, 4), _mm256_set1_epi8(0x0F));
}

OLVEX_AVX2 void utf8_block(Utf8Blocks& b, __m256i in) {
    const bool ascii = _mm256_movemask_epi8(in) == 0;
    if (!(ascii && b.prev_ascii)) {
        // The bytes one, two and three places before each byte of `in`.
        const __m256i carried = _mm256_permute2x128_si256(b.prev, in, 0x21);
        const __m256i prev1 = _mm256_alignr_epi8(in, carried, 15);
        const __m256i prev2 = _mm256_alignr_epi8(in, carried, 14);
        const __m256i prev3 = _mm256_alignr_epi8(in, carried, 13);
        const __m256i special = _mm256_and_si256(
            _mm256_and_si256(_mm256_shuffle_epi8(b.byte1_high, high_nibbles(prev1)),
                             _mm256_shuffle_epi8(b.byte1_low, _mm256_and_si256(prev1, _mm256_set1_epi8(0x0F)))),
            _mm256_shuffle_epi8(b.byte2_high, high_nibbles(in)));
        // 0x80 where a byte must be a third or fourth byte (111_____ two before, 1111____ three).
        const __m256i must23 = _mm256_and_si256(
            _mm256_or_si256(_mm256_subs_epu8(prev2, _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80))),
                            _mm256_subs_epu8(prev3, _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80)))),
            _mm256_set1_epi8(static_cast<char>(0x80)));
        b.error = _mm256_or_si256(b.error, _mm256_xor_si256(must23, special));
    }
    b.prev = in;
    b.prev_ascii = ascii;
}

// Whether `text` is strict UTF-8, 32 bytes a step with AVX2: each byte is classified by three
// table lookups (the high and low half of the byte before it, the high half of itself) whose
// common bits name a fault of a two-byte window (a missing or extra continuation byte, an
// overlong form, a surrogate, a code point beyond U+10FFFF); the bytes that must be the third
// or fourth of a sequence are found from the bytes two and three before. Only a yes or no: the
// caller finds where a fault is with the byte-by-byte check, which sets the error's offset.
__attribute__((target("avx2"))) bool is_utf8_avx2(const unsigned char* s, std::size_t n) noexcept {
    constexpr char kTooShort = 1 << 0;  // a lead byte not followed by a continuation byte
    constexpr char kTooLong = 1 << 1;   // a continuation byte after an ASCII one
    constexpr char kOverlong3 = 1 << 2;
    constexpr char kTooLarge = 1 << 3;
    constexpr char kSurrogate = 1 << 4;
    constexpr char kOverlong2 = 1 << 5;
    constexpr char kTooLarge1000 = 1 << 6;
    constexpr char kOverlong4 = 1 << 6;
    constexpr char kTwoConts = static_cast<char>(1 << 7);  // two continuation bytes: checked by length
    constexpr char kCarry = kTooShort | kTooLong | kTwoConts;
    constexpr char kLarge = kCarry | kTooLarge | kTooLarge1000;
    constexpr char kCont1000 = kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4;
    constexpr char kCont1001 = kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge;
    constexpr char kCont101 = kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge;
    Utf8Blocks b;
    b.byte1_high = _mm256_setr_epi8(
        kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,
        kTwoConts, kTwoConts, kTwoConts, kTwoConts, kTooShort | kOverlong2, kTooShort,
        kTooShort | kOverlong3 | kSurrogate, kTooShort | kTooLarge | kTooLarge1000 | kOverlong4,
        kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,
        kTwoConts, kTwoConts, kTwoConts, kTwoConts, kTooShort | kOverlong2, kTooShort,
        kTooShort | kOverlong3 | kSurrogate, kTooShort | kTooLarge | kTooLarge1000 | kOverlong4);
    b.byte1_low = _mm256_setr_epi8(
        kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry, kCarry, kCarry | kTooLarge,
        kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge | kSurrogate, kLarge, kLarge,
        kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry, kCarry, kCarry | kTooLarge,
        kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge | kSurrogate, kLarge, kLarge);
    b.byte2_high = _mm256_setr_epi8(
        kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
        kCont1000, kCont1001, kCont101, kCont101, kTooShort, kTooShort, kTooShort, kTooShort,
        kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
        kCont1000, kCont1001, kCont101, kCont101, kTooShort, kTooShort, kTooShort, kTooShort);
    b.error = _mm256_setzero_si256();
    b.prev = _mm256_setzero_si256();
    b.prev_ascii = true;
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        // Runs of ASCII, 128 bytes at a time.
        while (b.prev_ascii && i + 128 <= n) {
            const auto* at = reinterpret_cast<const __m256i*>(s + i);
            const __m256i any = _mm256_or_si256(_mm256_or_si256(_mm256_loadu_si256(at), _mm256_loadu_si256(at + 1)),
                                                _mm256_or_si256(_mm256_loadu_si256(at + 2), _mm256_loadu_si256(at + 3)));
            if (_mm256_movemask_epi8(any) != 0) break;
            i += 128;
        }
        if (i + 32 > n) break;
        utf8_block(b, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i)));
    }
    // The last bytes (at most 31), then zeros: a sequence cut off by the end meets an ASCII
    // byte within this block.
    alignas(32) unsigned char last[32] = {};
    if (n != i) std::memcpy(last, s + i, n - i);
    utf8_block(b, _mm256_load_si256(reinterpret_cast<const __m256i*>(last)));
    return _mm256_testz_si256(b.error, b.error) != 0;
}
#endif

}  // namespace

std::size_t first_invalid_utf8(std::string_view text) noexcept {
#if defined(OLVEX_UTF8_AVX2)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2 && is_utf8_avx2(reinterpret_cast<const unsigned char*>(text.data()), text.size())) return text.size();
#endif
    return first_fault<false>(text);
}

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
