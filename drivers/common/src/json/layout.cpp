// Recognising a file's layout: one pass over its bytes, token by token, that checks every gap
// between two tokens against what the layout writes there and notes how texts write non-ASCII
// characters. It builds no values, so it costs a fraction of reading the file.
#include "olvex/json/layout.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

OLVEX_BEGIN_NAMESPACE
namespace json {

namespace {

bool is_space(char c) noexcept { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

int hex_digit(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The value of four hex digits at p, or -1.
long hex4(const char* p) noexcept {
    long v = 0;
    for (int k = 0; k < 4; ++k) {
        const int d = hex_digit(p[k]);
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

class Detector {
public:
    explicit Detector(std::string_view body) noexcept : p_(body.data()), end_(body.data() + body.size()) {}

    // Walks the document; false as soon as a gap is not what one layout writes there, or texts
    // write non-ASCII characters both raw and escaped. The layout's width is learnt at the
    // first gap inside the outermost container; every later gap must be what it writes.
    bool walk() noexcept {
        std::size_t depth = 0;
        for (;;) {
            // At the start of a value (or of a key).
            const char c = *p_;
            if (c == '"') {
                if (!skip_text()) return false;
            } else if (c == '{' || c == '[') {
                ++depth;
                ++p_;
                if (p_ == end_) return true;
                if (*p_ == '}' || *p_ == ']') {  // "{}" and "[]"
                    --depth;
                    ++p_;
                } else {
                    if (!indent_known_ && !learn_indent()) return false;
                    if (!opening_gap(depth)) return false;
                    continue;
                }
            } else if (!skip_word()) {
                return false;
            }
            // After a value: a key's colon, a comma, or the ends of containers.
            for (;;) {
                if (p_ == end_) return true;
                const char d = *p_;
                if (d == ',') {
                    ++p_;
                    if (!(indent_ < 0 ? space() : line(depth))) return false;
                    break;
                }
                if (d == ':') {
                    ++p_;
                    if (!space()) return false;
                    break;
                }
                if (depth == 0) return false;
                if (indent_ >= 0 && !line(depth - 1)) return false;
                if (p_ == end_ || (*p_ != '}' && *p_ != ']')) return false;
                --depth;
                ++p_;
            }
        }
    }

    long indent() const noexcept { return indent_; }
    bool raw() const noexcept { return raw_; }
    bool escaped() const noexcept { return escaped_; }

private:
    // After the opening of a non-empty container `depth` levels deep.
    bool opening_gap(std::size_t depth) noexcept { return indent_ < 0 ? p_ != end_ && !is_space(*p_) : line(depth); }

    // One space, then no more white space.
    bool space() noexcept {
        if (end_ - p_ < 2 || p_[0] != ' ' || is_space(p_[1])) return false;
        ++p_;
        return true;
    }

    // A line feed and the indentation of `depth` levels, then no more white space.
    bool line(std::size_t depth) noexcept {
        const std::size_t n = depth * static_cast<std::size_t>(indent_);
        if (static_cast<std::size_t>(end_ - p_) < n + 2 || *p_ != '\n') return false;
        const char* q = p_ + 1;
#if defined(__SSE2__)
        if (n <= 14 && end_ - p_ >= 16) {
            // The line feed, n spaces and one byte more lie in sixteen bytes.
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_));
            const auto spaces = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8(' '))));
            const unsigned want = ((1u << n) - 1) << 1;
            if ((spaces & (want | (want + 2))) != want || is_space(q[n])) return false;
            p_ = q + n;
            return true;
        }
#endif
        const char* const stop = q + n;
        constexpr std::uint64_t kEightSpaces = 0x2020202020202020u;
        for (; stop - q >= 8; q += 8) {
            std::uint64_t w;
            std::memcpy(&w, q, 8);
            if (w != kEightSpaces) return false;
        }
        for (; q != stop; ++q) {
            if (*q != ' ') return false;
        }
        if (is_space(*q)) return false;
        p_ = q;
        return true;
    }

    // At the first gap inside the outermost container: none (one line) or a line feed and the
    // spaces of one level.
    bool learn_indent() noexcept {
        indent_known_ = true;
        if (*p_ != '\n') return true;
        const char* q = p_ + 1;
        while (q != end_ && *q == ' ') ++q;
        indent_ = q - p_ - 1;
        return true;
    }

    // A number or a literal: letters, digits and the signs and point of numbers.
    bool skip_word() noexcept {
        const char* start = p_;
        while (p_ != end_) {
            const char c = *p_;
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
                  c == '+' || c == '.')) {
                break;
            }
            ++p_;
        }
        return p_ != start;
    }

    // From an opening quotation mark to after the closing one, noting raw and escaped
    // characters beyond U+007E (DEL, U+007F, counts: ASCII escapes write it as \u007f).
    bool skip_text() noexcept {
        const char* q = p_ + 1;
        for (;;) {
            q = next_stop(q);
            if (q == end_) return false;
            const auto c = static_cast<unsigned char>(*q);
            if (c == '"') {
                p_ = q + 1;
                return true;
            }
            if (c != '\\') {  // a raw byte of 0x7F or above
                raw_ = true;
                if (escaped_) return false;
                ++q;
                continue;
            }
            if (end_ - q < 2) return false;
            if (q[1] != 'u') {
                q += 2;
                continue;
            }
            if (end_ - q < 6) return false;
            const long unit = hex4(q + 2);
            q += 6;
            if (unit < 0x7F) continue;
            if (unit >= 0xD800 && unit <= 0xDFFF) {
                // A lone surrogate is an escape in both layouts; a pair stands for a character.
                if (unit > 0xDBFF || end_ - q < 6 || q[0] != '\\' || q[1] != 'u') continue;
                const long low = hex4(q + 2);
                if (low < 0xDC00 || low > 0xDFFF) continue;
                q += 6;
            }
            escaped_ = true;
            if (raw_) return false;
        }
    }

    // The next quotation mark or backslash from q, or byte of 0x7F or above while no raw one
    // has been seen; end_ when there is none. The stops of 64 bytes at a time are found at
    // once and kept, so that the short texts of a notebook, a few to a window, cost one scan.
    const char* next_stop(const char* q) noexcept {
        for (;;) {
            if (q >= window_ && q < window_end_) {
                const auto at = static_cast<unsigned>(q - window_);
                std::uint64_t bits = quotes_ | (raw_ ? 0 : high_);
                bits &= ~std::uint64_t{0} << at;
                if (bits != 0) return window_ + __builtin_ctzll(bits);
                q = window_end_;
            }
            if (end_ - q < 64) break;
            scan_window(q);
        }
        for (; q != end_; ++q) {
            const auto c = static_cast<unsigned char>(*q);
            if (c == '"' || c == '\\' || (!raw_ && c >= 0x7F)) return q;
        }
        return q;
    }

    // The stops of the 64 bytes from q: quotation marks and backslashes, bytes of 0x7F and up.
    void scan_window(const char* q) noexcept {
        window_ = q;
        window_end_ = q + 64;
#if defined(__SSE2__)
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i slash = _mm_set1_epi8('\\');
        const __m128i del = _mm_set1_epi8(0x7F);
        const __m128i zero = _mm_setzero_si128();
        auto masks = [&](const char* at, std::uint64_t& qb, std::uint64_t& hi) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            qb = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, slash))));
            hi = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmplt_epi8(x, zero), _mm_cmpeq_epi8(x, del))));
        };
        std::uint64_t q0, q1, q2, q3, h0, h1, h2, h3;
        masks(q, q0, h0);
        masks(q + 16, q1, h1);
        masks(q + 32, q2, h2);
        masks(q + 48, q3, h3);
        quotes_ = q0 | (q1 << 16) | (q2 << 32) | (q3 << 48);
        high_ = h0 | (h1 << 16) | (h2 << 32) | (h3 << 48);
#else
        std::uint64_t qb = 0, hi = 0;
        for (int i = 0; i < 64; ++i) {
            const auto c = static_cast<unsigned char>(q[i]);
            qb |= std::uint64_t{c == '"' || c == '\\'} << i;
            hi |= std::uint64_t{c >= 0x7F} << i;
        }
        quotes_ = qb;
        high_ = hi;
#endif
    }

    const char* p_;
    const char* end_;
    const char* window_ = nullptr;  // 64 bytes whose stops are known, to window_end_
    const char* window_end_ = nullptr;
    std::uint64_t quotes_ = 0;       // ... quotation marks and backslashes there, by position
    std::uint64_t high_ = 0;         // ... bytes of 0x7F and up
    bool indent_known_ = false;
    long indent_ = -1;  // spaces a level, or -1: one line
    bool raw_ = false;
    bool escaped_ = false;
};

}  // namespace

std::optional<Layout> detect_layout(std::string_view text) noexcept {
    Layout layout;
    if (!text.empty() && text.back() == '\n') {
        layout.final_newline = true;
        text.remove_suffix(1);
    }
    if (text.empty() || is_space(text.front()) || is_space(text.back())) {
        return std::nullopt;
    }
    Detector d(text);
    if (!d.walk()) return std::nullopt;
    if (d.indent() >= 0) layout.indent = static_cast<unsigned>(d.indent());
    // A file that writes no character beyond U+007E could be either: an indented one is taken
    // as the notebook editor writes its files (raw), a one-line one as the default form.
    layout.ensure_ascii = d.escaped() || (!d.raw() && d.indent() < 0);
    return layout;
}

}  // namespace json
OLVEX_END_NAMESPACE
