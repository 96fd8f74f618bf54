// The notebook text form, written by hand: the exact layout (Python's json.dumps defaults) is
// not what any packaged JSON writer produces. Runs that need no escaping are copied in bulk,
// and output goes through a buffer, without recursion.
#include "olvex/json/writer.hpp"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "olvex/errors.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace olvex::json {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Length of the leading run of bytes that are written as they are (U+0020..U+007E, less the
// quotation mark and the backslash).
std::size_t plain_run(const char* s, std::size_t n) noexcept {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i slash = _mm_set1_epi8('\\');
    const __m128i ctl = _mm_set1_epi8(0x1F);
    const __m128i del = _mm_set1_epi8(0x7F);
    while (i + 16 <= n) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i hit = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, slash)),
            _mm_or_si128(_mm_cmpeq_epi8(_mm_max_epu8(x, ctl), ctl),
                         _mm_cmpeq_epi8(_mm_max_epu8(x, del), x)));
        const int mask = _mm_movemask_epi8(hit);
        if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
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

void append_u_escape(std::string& out, std::uint32_t unit) {
    const char esc[6] = {'\\', 'u', kHex[(unit >> 12) & 15], kHex[(unit >> 8) & 15],
                         kHex[(unit >> 4) & 15], kHex[unit & 15]};
    out.append(esc, 6);
}

void append_string(std::string& out, const std::string& s) {
    out.push_back('"');
    const char* p = s.data();
    std::size_t n = s.size();
    while (n != 0) {
        const std::size_t run = plain_run(p, n);
        out.append(p, run);
        p += run;
        n -= run;
        if (n == 0) break;
        const auto c = static_cast<unsigned char>(*p);
        if (c < 0x80) {
            switch (c) {
                case '"': out.append("\\\""); break;
                case '\\': out.append("\\\\"); break;
                case '\n': out.append("\\n"); break;
                case '\r': out.append("\\r"); break;
                case '\t': out.append("\\t"); break;
                case '\b': out.append("\\b"); break;
                case '\f': out.append("\\f"); break;
                default: append_u_escape(out, c); break;
            }
            ++p;
            --n;
            continue;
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
            append_u_escape(out, 0xD800 + (cp >> 10));
            append_u_escape(out, 0xDC00 + (cp & 0x3FF));
        } else {
            append_u_escape(out, cp);
        }
        p += len;
        n -= len;
    }
    out.push_back('"');
}

void append_double(std::string& out, double d) {
    if (std::isnan(d)) {
        out.append("NaN");
        return;
    }
    if (std::isinf(d)) {
        out.append(d > 0 ? "Infinity" : "-Infinity");
        return;
    }
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    // buf holds [-]D[.DDD]e(+|-)XX with the shortest round-trip digits.
    const char* q = buf;
    if (*q == '-') {
        out.push_back('-');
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
            out.append("0.");
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out.append(digits, nd);
        } else {
            const auto int_len = static_cast<std::size_t>(exponent) + 1;
            if (nd <= int_len) {
                out.append(digits, nd);
                out.append(int_len - nd, '0');
                out.append(".0");
            } else {
                out.append(digits, int_len);
                out.push_back('.');
                out.append(digits + int_len, nd - int_len);
            }
        }
        return;
    }
    out.push_back(digits[0]);
    if (nd > 1) {
        out.push_back('.');
        out.append(digits + 1, nd - 1);
    }
    out.push_back('e');
    out.push_back(exponent < 0 ? '-' : '+');
    const int mag = exponent < 0 ? -exponent : exponent;
    if (mag < 10) out.push_back('0');
    out.append(std::to_string(mag));
}

void append_scalar(std::string& out, const Value& v) {
    switch (v.kind()) {
        case Kind::Null: out.append("null"); break;
        case Kind::Bool: out.append(v.as_bool() ? "true" : "false"); break;
        case Kind::Integer:
            if (v.fits_int64()) {
                char buf[24];
                const auto r = std::to_chars(buf, buf + sizeof buf, v.as_int64());
                out.append(buf, r.ptr);
            } else {
                out.append(v.integer_text());
            }
            break;
        case Kind::Double: append_double(out, v.as_double()); break;
        case Kind::String: append_string(out, v.as_string()); break;
        default: break;
    }
}

// Writes `root` into `out`, calling flush(out) whenever the buffer has grown past `limit`.
template <typename Flush>
void write_value(const Value& root, std::string& out, std::size_t limit, Flush&& flush) {
    struct Frame {
        const Value* container;
        std::size_t next;
    };
    std::vector<Frame> stack;
    const Value* v = &root;
    for (;;) {
        // Emit v: a scalar completely, a container's opening (or "[]"/"{}").
        if (v->is_array()) {
            if (v->as_array().empty()) {
                out.append("[]");
            } else {
                out.push_back('[');
                stack.push_back({v, 0});
            }
        } else if (v->is_object()) {
            if (v->as_object().empty()) {
                out.append("{}");
            } else {
                out.push_back('{');
                stack.push_back({v, 0});
            }
        } else {
            append_scalar(out, *v);
        }
        if (out.size() >= limit) flush(out);

        // Find the next value to emit, closing finished containers.
        v = nullptr;
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (top.container->is_array()) {
                const Array& items = top.container->as_array();
                if (top.next < items.size()) {
                    if (top.next != 0) out.append(", ");
                    v = &items[top.next++];
                    break;
                }
                out.push_back(']');
            } else {
                const Object& members = top.container->as_object();
                if (top.next < members.size()) {
                    if (top.next != 0) out.append(", ");
                    const auto& m = *(members.begin() + static_cast<std::ptrdiff_t>(top.next++));
                    append_string(out, m.key);
                    out.append(": ");
                    v = &m.value;
                    break;
                }
                out.push_back('}');
            }
            stack.pop_back();
        }
        if (v == nullptr) return;
    }
}

}  // namespace

std::string double_text(double d) {
    std::string s;
    append_double(s, d);
    return s;
}

void append_text(const Value& value, std::string& out) {
    write_value(value, out, static_cast<std::size_t>(-1), [](std::string&) {});
}

std::string to_text(const Value& value) {
    std::string out;
    append_text(value, out);
    return out;
}

void write_fd(const Value& value, int fd) {
    constexpr std::size_t kBuffer = 1 << 20;
    std::string out;
    out.reserve(kBuffer + (1 << 16));
    auto flush = [fd](std::string& buf) {
        const char* p = buf.data();
        std::size_t n = buf.size();
        while (n != 0) {
            const ssize_t w = ::write(fd, p, n);
            if (w < 0) {
                if (errno == EINTR) continue;
                throw SystemError(std::strerror(errno));
            }
            p += w;
            n -= static_cast<std::size_t>(w);
        }
        buf.clear();
    };
    write_value(value, out, kBuffer, flush);
    flush(out);
}

}  // namespace olvex::json
