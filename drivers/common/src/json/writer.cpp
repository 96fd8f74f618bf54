// The notebook text form, written by hand: the exact layout (Python's json.dumps defaults) is
// not what any packaged JSON writer produces. Runs that need no escaping are copied in bulk,
// and output goes through a buffer, without recursion.
#include "olvex/json/writer.hpp"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "node.hpp"
#include "olvex/errors.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

OLVEX_BEGIN_NAMESPACE
namespace json {

namespace {

using detail::Access;

constexpr char kHex[] = "0123456789abcdef";

// Length of the leading run of bytes that are written as they are (U+0020..U+007E, less the
// quotation mark and the backslash).
std::size_t plain_run(const char* s, std::size_t n) noexcept {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i slash = _mm_set1_epi8('\\');
    const __m128i space = _mm_set1_epi8(0x20);
    const __m128i del = _mm_set1_epi8(0x7F);
    // Signed bytes below 0x20 are the control characters and every byte from 0x80 up.
    auto stops = [&](const char* at) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        return static_cast<unsigned>(_mm_movemask_epi8(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, slash)),
                         _mm_or_si128(_mm_cmplt_epi8(x, space), _mm_cmpeq_epi8(x, del)))));
    };
    while (i + 64 <= n && (stops(s + i) | stops(s + i + 16) | stops(s + i + 32) | stops(s + i + 48)) == 0) {
        i += 64;
    }
    while (i + 16 <= n) {
        const unsigned mask = stops(s + i);
        if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask));
        i += 16;
    }
#endif
    while (i < n) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') break;
        ++i;
    }
    return i;
}

char* put_u_escape(char* out, std::uint32_t unit) noexcept {
    out[0] = '\\';
    out[1] = 'u';
    out[2] = kHex[(unit >> 12) & 15];
    out[3] = kHex[(unit >> 8) & 15];
    out[4] = kHex[(unit >> 4) & 15];
    out[5] = kHex[unit & 15];
    return out + 6;
}

// The text form of a double into buf (64 bytes); returns the end.
char* put_double(char* out, double d) noexcept {
    auto put = [&out](const char* s, std::size_t n) {
        std::memcpy(out, s, n);
        out += n;
    };
    if (std::isnan(d)) {
        put("NaN", 3);
        return out;
    }
    if (std::isinf(d)) {
        if (d > 0) {
            put("Infinity", 8);
        } else {
            put("-Infinity", 9);
        }
        return out;
    }
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    // buf holds [-]D[.DDD]e(+|-)XX with the shortest round-trip digits.
    const char* q = buf;
    if (*q == '-') {
        *out++ = '-';
        ++q;
    }
    char digits[32];
    std::size_t nd = 0;
    for (; *q != 'e'; ++q) {
        if (*q != '.') digits[nd++] = *q;
    }
    ++q;
    int exponent = 0;
    std::from_chars(*q == '+' ? q + 1 : q, r.ptr, exponent);
    if (exponent >= -4 && exponent < 16) {
        if (exponent < 0) {
            put("0.", 2);
            for (int k = 0; k < -exponent - 1; ++k) *out++ = '0';
            put(digits, nd);
        } else {
            const auto int_len = static_cast<std::size_t>(exponent) + 1;
            if (nd <= int_len) {
                put(digits, nd);
                for (std::size_t k = nd; k < int_len; ++k) *out++ = '0';
                put(".0", 2);
            } else {
                put(digits, int_len);
                *out++ = '.';
                put(digits + int_len, nd - int_len);
            }
        }
        return out;
    }
    *out++ = digits[0];
    if (nd > 1) {
        *out++ = '.';
        put(digits + 1, nd - 1);
    }
    *out++ = 'e';
    *out++ = exponent < 0 ? '-' : '+';
    const int mag = exponent < 0 ? -exponent : exponent;
    if (mag < 10) *out++ = '0';
    return std::to_chars(out, out + 8, mag).ptr;
}

// The text form through a buffer of fixed size: full buffers, and runs of text too long to be
// worth copying, go to drain(data, size).
template <typename Drain>
class Writer {
public:
    static constexpr std::size_t kSlack = 64;  // room that a single token may need

    Writer(char* buffer, std::size_t size, Drain& drain)
        : begin_(buffer), pos_(buffer), limit_(buffer + size - kSlack), drain_(drain) {}

    void flush() {
        if (pos_ != begin_) drain_(begin_, static_cast<std::size_t>(pos_ - begin_));
        pos_ = begin_;
    }

    void value(const Value& root) {
        // An open container: the items (or members) still to write.
        struct Frame {
            const Value* next_item;
            const Value* end_items;
            const Object::Member* next_member;
            const Object::Member* end_members;
            bool first;
        };
        std::vector<Frame> stack;
        const Value* v = &root;
        for (;;) {
            // Emit v: a scalar completely, a container's opening (or "[]"/"{}").
            room();
            if (Access::is_array(*v)) {
                const Array& items = Access::items(*v);
                if (items.empty()) {
                    put("[]", 2);
                } else {
                    *pos_++ = '[';
                    stack.push_back({items.data(), items.data() + items.size(), nullptr, nullptr, true});
                }
            } else if (Access::is_object(*v)) {
                const Object& members = Access::members(*v);
                if (members.empty()) {
                    put("{}", 2);
                } else {
                    *pos_++ = '{';
                    stack.push_back({nullptr, nullptr, &*members.begin(), &*members.begin() + members.size(), true});
                }
            } else {
                scalar(*v);
            }

            // Find the next value to emit, closing finished containers.
            v = nullptr;
            while (!stack.empty()) {
                Frame& top = stack.back();
                room();
                if (top.end_members == nullptr) {
                    if (top.next_item != top.end_items) {
                        if (!top.first) put(", ", 2);
                        top.first = false;
                        v = top.next_item++;
                        // Its node lies elsewhere in memory: ask for a later one's early.
                        if (top.end_items - v > 8) __builtin_prefetch(Access::node(v[8]));
                        break;
                    }
                    *pos_++ = ']';
                } else {
                    if (top.next_member != top.end_members) {
                        if (!top.first) put(", ", 2);
                        top.first = false;
                        const Object::Member& m = *top.next_member++;
                        string(m.key);
                        room();
                        put(": ", 2);
                        v = &m.value;
                        break;
                    }
                    *pos_++ = '}';
                }
                stack.pop_back();
            }
            if (v == nullptr) return;
        }
    }

private:
    // Makes sure that kSlack bytes fit.
    void room() {
        if (pos_ > limit_) flush();
    }

    void put(const char* s, std::size_t n) noexcept {
        std::memcpy(pos_, s, n);
        pos_ += n;
    }

    // Copies a run that needs no escaping, straight to the drain when it is long.
    void bulk(const char* s, std::size_t n) {
        if (static_cast<std::size_t>(limit_ - pos_) + kSlack >= n) {
            put(s, n);
            return;
        }
        flush();
        if (n >= static_cast<std::size_t>(limit_ - begin_)) {
            drain_(s, n);
        } else {
            put(s, n);
        }
    }

    void scalar(const Value& v) {
        if (Access::is_string(v)) {
            string(Access::view(v), true);
            return;
        }
        switch (v.kind()) {
            case Kind::Null: put("null", 4); break;
            case Kind::Bool:
                if (v.as_bool()) {
                    put("true", 4);
                } else {
                    put("false", 5);
                }
                break;
            case Kind::Integer:
                if (v.fits_int64()) {
                    pos_ = std::to_chars(pos_, pos_ + 24, v.as_int64()).ptr;
                } else {
                    const std::string_view digits = Access::view(v);
                    bulk(digits.data(), digits.size());
                }
                break;
            case Kind::Double: pos_ = put_double(pos_, v.as_double()); break;
            case Kind::String: string(Access::view(v)); break;
            default: break;
        }
    }

    // Escapes one character at p (not written as it is) to out; advances p and n.
    static char* escape(char* out, const char*& p, std::size_t& n) noexcept {
        const auto c = static_cast<unsigned char>(*p);
        if (c < 0x80) {
            switch (c) {
                case '"': *out++ = '\\'; *out++ = '"'; break;
                case '\\': *out++ = '\\'; *out++ = '\\'; break;
                case '\n': *out++ = '\\'; *out++ = 'n'; break;
                case '\r': *out++ = '\\'; *out++ = 'r'; break;
                case '\t': *out++ = '\\'; *out++ = 't'; break;
                case '\b': *out++ = '\\'; *out++ = 'b'; break;
                case '\f': *out++ = '\\'; *out++ = 'f'; break;
                default: out = put_u_escape(out, c); break;
            }
            ++p;
            --n;
            return out;
        }
        // Texts hold valid (generalised) UTF-8, so the sequence length follows the lead byte.
        std::uint32_t cp;
        std::size_t len;
        if (c < 0xE0) {
            cp = c & 0x1F;
            len = 2;
        } else if (c < 0xF0) {
            cp = c & 0x0F;
            len = 3;
        } else {
            cp = c & 0x07;
            len = 4;
        }
        if (len > n) len = n;
        for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(p[k]) & 0x3F);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out = put_u_escape(out, 0xD800 + (cp >> 10));
            out = put_u_escape(out, 0xDC00 + (cp & 0x3FF));
        } else {
            out = put_u_escape(out, cp);
        }
        p += len;
        n -= len;
        return out;
    }

    // `padded`: s is the characters of a text node, which can be read sixteen bytes past.
    void string(std::string_view s, bool padded = false) {
        // Every byte takes at most six in the output (a control character as \u00XX), so a
        // text that fits that way is written straight into the buffer, copying and scanning
        // sixteen bytes at a time; longer texts go through the drain piece by piece.
        const std::size_t worst = 6 * s.size() + 2;
        if (worst > static_cast<std::size_t>(limit_ - pos_)) {
            flush();
            if (worst > static_cast<std::size_t>(limit_ - pos_)) {
                long_string(s);
                return;
            }
        }
        char* o = pos_;
        *o++ = '"';
        const char* p = s.data();
        std::size_t n = s.size();
#if defined(__SSE2__)
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i slash = _mm_set1_epi8('\\');
        const __m128i space = _mm_set1_epi8(0x20);
        const __m128i del = _mm_set1_epi8(0x7F);
        while (n >= 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), x);
            const auto mask = static_cast<unsigned>(_mm_movemask_epi8(
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, slash)),
                             _mm_or_si128(_mm_cmplt_epi8(x, space), _mm_cmpeq_epi8(x, del)))));
            if (mask == 0) {
                p += 16;
                o += 16;
                n -= 16;
                continue;
            }
            const auto k = static_cast<std::size_t>(__builtin_ctz(mask));
            p += k;
            o += k;
            n -= k;
            o = escape(o, p, n);
        }
        // The last bytes, sixteen at a time too where that many can be read: always after the
        // characters of a text node (the room of nodes is padded), and from the start of any
        // std::string (its buffer holds at least sixteen bytes).
        bool readable = padded || n == s.size();
        while (n != 0 && readable) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), x);
            const auto mask = static_cast<unsigned>(_mm_movemask_epi8(
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, slash)),
                             _mm_or_si128(_mm_cmplt_epi8(x, space), _mm_cmpeq_epi8(x, del)))));
            const auto k = static_cast<std::size_t>(__builtin_ctz(mask | (1u << n)));
            if (k >= n) {
                o += n;
                n = 0;
                break;
            }
            p += k;
            o += k;
            n -= k;
            o = escape(o, p, n);
            readable = padded;
        }
#endif
        while (n != 0) {
            const auto c = static_cast<unsigned char>(*p);
            if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
                *o++ = static_cast<char>(c);
                ++p;
                --n;
            } else {
                o = escape(o, p, n);
            }
        }
        *o++ = '"';
        pos_ = o;
    }

    void long_string(std::string_view s) {
        *pos_++ = '"';
        const char* p = s.data();
        std::size_t n = s.size();
        while (n != 0) {
            const std::size_t run = plain_run(p, n);
            bulk(p, run);
            p += run;
            n -= run;
            if (n == 0) break;
            room();
            pos_ = escape(pos_, p, n);
        }
        room();
        *pos_++ = '"';
    }

    char* begin_;
    char* pos_;
    char* limit_;
    Drain& drain_;
};

constexpr std::size_t kBuffer = 1 << 20;

template <typename Drain>
void write_value(const Value& value, std::size_t buffer_size, Drain& drain) {
    std::unique_ptr<char[]> buffer(new char[buffer_size]);
    Writer<Drain> w(buffer.get(), buffer_size, drain);
    w.value(value);
    w.flush();
}

}  // namespace

std::string double_text(double d) {
    char buf[64];
    return std::string(buf, put_double(buf, d));
}

void append_text(const Value& value, std::string& out) {
    // Small values go straight into `out`; large ones are collected in pieces and joined once,
    // so that the text is not copied again and again as it grows.
    std::vector<std::string> pieces;
    std::size_t total = 0;
    auto drain = [&](const char* s, std::size_t n) {
        pieces.emplace_back(s, n);
        total += n;
    };
    const bool small = !Access::is_array(value) && !Access::is_object(value);
    write_value(value, small ? 4096 : kBuffer, drain);
    out.reserve(out.size() + total);
    for (const std::string& piece : pieces) out.append(piece);
}

std::string to_text(const Value& value) {
    std::string out;
    append_text(value, out);
    return out;
}

void write_fd(const Value& value, int fd) {
    auto drain = [fd](const char* p, std::size_t n) {
        while (n != 0) {
            const ssize_t w = ::write(fd, p, n);
            if (w < 0) {
                if (errno == EINTR) continue;
                throw SystemError(std::strerror(errno));
            }
            p += w;
            n -= static_cast<std::size_t>(w);
        }
    };
    write_value(value, kBuffer, drain);
}

}  // namespace json
OLVEX_END_NAMESPACE
