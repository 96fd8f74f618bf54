// A hand-written reader: no packaged JSON library accepts exactly the notebook rules (NaN and
// Infinity, exact big integers, lone surrogate escapes, Python's number spellings and nothing
// more), and reading is the main cost of a merge, so it is built for this format alone.
// It works without recursion: nesting is kept on an explicit stack, bounded by kMaxDepth.
#include "olvex/json/reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "olvex/errors.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace olvex::json {

namespace {

// ---- UTF-8 -------------------------------------------------------------------------------

// Offset of the first byte that does not belong to a strict UTF-8 sequence, or text.size().
std::size_t first_invalid_utf8(std::string_view text) noexcept {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
#if defined(__SSE2__)
        while (i + 16 <= n &&
               _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i))) == 0) {
            i += 16;
        }
        if (i >= n) break;
#endif
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len;
        unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;  // no surrogate code points
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            return i;
        }
        if (i + len > n) return i;
        if (s[i + 1] < lo || s[i + 1] > hi) return i;
        for (std::size_t k = 2; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return i;
        }
        i += len;
    }
    return n;
}

void append_utf8(std::string& out, std::uint32_t cp) {
    // Lone surrogates (U+D800..U+DFFF) take the same three-byte form as their neighbours.
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// ---- Parser ------------------------------------------------------------------------------

class Parser {
public:
    explicit Parser(std::string_view text)
        : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

    Value document() {
        skip_ws();
        if (p_ == end_) fail("Expecting value");
        Value result = value();
        skip_ws();
        if (p_ != end_) fail("Extra data");
        return result;
    }

private:
    struct Frame {
        Value container;
        std::string key;  // the member whose value is being read (objects only)
    };

    [[noreturn]] void fail(const char* what) const { fail_at(what, p_); }

    [[noreturn]] void fail_at(const std::string& what, const char* at) const {
        std::size_t line = 1, column = 1, chars = 0;
        for (const char* q = begin_; q < at; ++q) {
            if ((static_cast<unsigned char>(*q) & 0xC0) == 0x80) continue;  // not a new character
            ++chars;
            if (*q == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        throw ParseError(what + ": line " + std::to_string(line) + " column " +
                         std::to_string(column) + " (char " + std::to_string(chars) + ")");
    }

    void skip_ws() noexcept {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }

    bool literal(std::string_view word) noexcept {
        if (static_cast<std::size_t>(end_ - p_) >= word.size() &&
            std::memcmp(p_, word.data(), word.size()) == 0) {
            p_ += word.size();
            return true;
        }
        return false;
    }

    // One value; containers are entered and filled iteratively.
    Value value() {
        std::vector<Frame> stack;
        Value done;
        for (;;) {
            // Read the start of a value: a scalar becomes `done`, a container is pushed.
            bool have_scalar = true;
            if (p_ == end_) fail("Expecting value");
            switch (*p_) {
                case '{':
                case '[': {
                    if (stack.size() >= kMaxDepth) {
                        fail_at("Nesting deeper than " + std::to_string(kMaxDepth) + " levels", p_);
                    }
                    const bool is_object = *p_ == '{';
                    ++p_;
                    skip_ws();
                    Value c = is_object ? Value::object() : Value::array();
                    if (p_ != end_ && *p_ == (is_object ? '}' : ']')) {
                        ++p_;
                        done = std::move(c);
                        break;
                    }
                    stack.push_back(Frame{std::move(c), {}});
                    if (is_object) read_key(stack.back().key);
                    have_scalar = false;
                    break;
                }
                case '"': {
                    std::string s;
                    string(s);
                    done = Value(std::move(s));
                    break;
                }
                case 'n':
                    if (!literal("null")) fail("Expecting value");
                    done = Value();
                    break;
                case 't':
                    if (!literal("true")) fail("Expecting value");
                    done = Value(true);
                    break;
                case 'f':
                    if (!literal("false")) fail("Expecting value");
                    done = Value(false);
                    break;
                case 'N':
                    if (!literal("NaN")) fail("Expecting value");
                    done = Value(std::numeric_limits<double>::quiet_NaN());
                    break;
                case 'I':
                    if (!literal("Infinity")) fail("Expecting value");
                    done = Value(std::numeric_limits<double>::infinity());
                    break;
                default:
                    done = number();
                    break;
            }
            if (!have_scalar) continue;

            // Attach finished values to their containers, closing containers as they end.
            for (;;) {
                if (stack.empty()) return done;
                Frame& top = stack.back();
                const bool is_object = top.container.is_object();
                if (is_object) {
                    top.container.as_object().set(top.key, std::move(done));
                } else {
                    top.container.as_array().push_back(std::move(done));
                }
                skip_ws();
                if (p_ == end_) fail(is_object ? "Expecting ',' delimiter" : "Expecting ',' delimiter");
                if (*p_ == ',') {
                    ++p_;
                    skip_ws();
                    if (is_object) read_key(top.key);
                    break;  // read the next value
                }
                if (*p_ == (is_object ? '}' : ']')) {
                    ++p_;
                    done = std::move(top.container);
                    stack.pop_back();
                    continue;
                }
                fail("Expecting ',' delimiter");
            }
        }
    }

    // At a member's key: reads it and the colon, leaving p_ at the value.
    void read_key(std::string& key) {
        if (p_ == end_ || *p_ != '"') fail("Expecting property name enclosed in double quotes");
        key.clear();
        string(key);
        skip_ws();
        if (p_ == end_ || *p_ != ':') fail("Expecting ':' delimiter");
        ++p_;
        skip_ws();
    }

    // Offset of the next byte that is a quotation mark, a backslash or a control character.
    const char* scan_plain(const char* q) const noexcept {
#if defined(__SSE2__)
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i slash = _mm_set1_epi8('\\');
        const __m128i ctl = _mm_set1_epi8(0x1F);
        while (end_ - q >= 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
            const __m128i hit = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, slash)),
                _mm_cmpeq_epi8(_mm_max_epu8(x, ctl), ctl));
            const int mask = _mm_movemask_epi8(hit);
            if (mask != 0) return q + __builtin_ctz(static_cast<unsigned>(mask));
            q += 16;
        }
#endif
        while (q != end_ && *q != '"' && *q != '\\' && static_cast<unsigned char>(*q) >= 0x20) ++q;
        return q;
    }

    std::uint32_t hex4(const char* at) const {
        if (end_ - at < 4) fail_at("Invalid \\uXXXX escape", at - 1);
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = at[k];
            v <<= 4;
            if (c >= '0' && c <= '9') {
                v |= static_cast<std::uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                v |= static_cast<std::uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                v |= static_cast<std::uint32_t>(c - 'A' + 10);
            } else {
                fail_at("Invalid \\uXXXX escape", at - 1);
            }
        }
        return v;
    }

    // At an opening quotation mark: appends the decoded text to `out`.
    void string(std::string& out) {
        const char* start = p_;
        ++p_;
        for (;;) {
            const char* q = scan_plain(p_);
            out.append(p_, q);
            p_ = q;
            if (p_ == end_) fail_at("Unterminated string starting at", start);
            const char c = *p_;
            if (c == '"') {
                ++p_;
                return;
            }
            if (c != '\\') fail("Invalid control character at");
            if (end_ - p_ < 2) fail_at("Unterminated string starting at", start);
            const char e = p_[1];
            switch (e) {
                case '"': out.push_back('"'); p_ += 2; break;
                case '\\': out.push_back('\\'); p_ += 2; break;
                case '/': out.push_back('/'); p_ += 2; break;
                case 'b': out.push_back('\b'); p_ += 2; break;
                case 'f': out.push_back('\f'); p_ += 2; break;
                case 'n': out.push_back('\n'); p_ += 2; break;
                case 'r': out.push_back('\r'); p_ += 2; break;
                case 't': out.push_back('\t'); p_ += 2; break;
                case 'u': {
                    std::uint32_t cp = hex4(p_ + 2);
                    p_ += 6;
                    if (cp >= 0xD800 && cp <= 0xDBFF && end_ - p_ >= 6 && p_[0] == '\\' &&
                        p_[1] == 'u') {
                        const std::uint32_t low = hex4(p_ + 2);
                        if (low >= 0xDC00 && low <= 0xDFFF) {
                            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                            p_ += 6;
                        }
                    }
                    append_utf8(out, cp);
                    break;
                }
                default:
                    fail("Invalid \\escape");
            }
        }
    }

    // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][-+]?[0-9]+)? or -Infinity.
    Value number() {
        const char* start = p_;
        const char* q = p_;
        auto digit = [&](const char* at) { return at != end_ && *at >= '0' && *at <= '9'; };
        if (q != end_ && *q == '-') {
            ++q;
            if (static_cast<std::size_t>(end_ - q) >= 8 && std::memcmp(q, "Infinity", 8) == 0) {
                p_ = q + 8;
                return Value(-std::numeric_limits<double>::infinity());
            }
        }
        if (!digit(q)) fail("Expecting value");
        if (*q == '0') {
            ++q;
        } else {
            while (digit(q)) ++q;
        }
        const char* int_end = q;
        bool is_double = false;
        if (q != end_ && *q == '.' && digit(q + 1)) {
            is_double = true;
            ++q;
            while (digit(q)) ++q;
        }
        if (q != end_ && (*q == 'e' || *q == 'E')) {
            const char* e = q + 1;
            if (e != end_ && (*e == '+' || *e == '-')) ++e;
            if (digit(e)) {
                is_double = true;
                q = e;
                while (digit(q)) ++q;
            }
        }
        p_ = q;
        if (!is_double) {
            std::string_view digits(start, static_cast<std::size_t>(int_end - start));
            if (digits == "-0") return Value(0);
            return Value::integer(digits);
        }
        double d = 0;
        auto [ptr, ec] = std::from_chars(start, q, d);
        if (ec == std::errc::result_out_of_range) return Value(out_of_range(start, q));
        if (ec != std::errc() || ptr != q) fail_at("Invalid number", start);
        return Value(d);
    }

    // A number beyond the double range: infinity when its first significant digit stands at
    // a non-negative power of ten, zero otherwise; the sign is kept either way.
    static double out_of_range(const char* s, const char* e) {
        const bool negative = *s == '-';
        if (negative) ++s;
        long long pos = 0;  // power of ten of the first significant digit, before the exponent
        bool seen = false, after_point = false;
        long long int_digits = 0, leading_frac_zeros = 0;
        const char* q = s;
        for (; q != e && *q != 'e' && *q != 'E'; ++q) {
            if (*q == '.') {
                after_point = true;
                continue;
            }
            if (!after_point) {
                if (seen || *q != '0') {
                    seen = true;
                    ++int_digits;
                }
            } else if (!seen) {
                if (*q == '0') {
                    ++leading_frac_zeros;
                } else {
                    seen = true;
                }
            }
        }
        pos = int_digits > 0 ? int_digits - 1 : -(leading_frac_zeros + 1);
        long long exponent = 0;
        if (q != e) {
            ++q;
            bool exp_negative = false;
            if (*q == '+' || *q == '-') exp_negative = *q++ == '-';
            for (; q != e; ++q) {
                if (exponent < 1'000'000'000'000LL) exponent = exponent * 10 + (*q - '0');
            }
            if (exp_negative) exponent = -exponent;
        }
        const double magnitude = pos + exponent >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
        return negative ? -magnitude : magnitude;
    }

    const char* begin_;
    const char* p_;
    const char* end_;
};

}  // namespace

bool is_valid_utf8(std::string_view text) noexcept {
    return first_invalid_utf8(text) == text.size();
}

Value parse(std::string_view text) {
    const std::size_t bad = first_invalid_utf8(text);
    if (bad != text.size()) {
        throw EncodingError("not UTF-8: invalid byte 0x" + [&] {
            static const char* hex = "0123456789abcdef";
            const auto b = static_cast<unsigned char>(text[bad]);
            return std::string{hex[b >> 4], hex[b & 15]};
        }() + " at offset " + std::to_string(bad));
    }
    if (text.size() >= 3 && std::memcmp(text.data(), "\xEF\xBB\xBF", 3) == 0) {
        throw ParseError("Unexpected UTF-8 byte-order mark at the start of the document");
    }
    return Parser(text).document();
}

std::string read_file_bytes(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw SystemError(path + ": cannot open: " + std::strerror(errno));
    std::string data;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw SystemError(path + ": cannot read: Is a directory");
    }
    if (st.st_size > 0) data.reserve(static_cast<std::size_t>(st.st_size));
    char chunk[1 << 16];
    for (;;) {
        if (data.capacity() - data.size() >= sizeof chunk) {
            // Read straight into the string's spare room.
            const std::size_t old = data.size();
            data.resize(data.capacity());
            const ssize_t n = ::read(fd, data.data() + old, data.size() - old);
            if (n < 0) {
                if (errno == EINTR) {
                    data.resize(old);
                    continue;
                }
                const int err = errno;
                ::close(fd);
                throw SystemError(path + ": cannot read: " + std::strerror(err));
            }
            data.resize(old + static_cast<std::size_t>(n));
            if (n == 0) break;
            continue;
        }
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            throw SystemError(path + ": cannot read: " + std::strerror(err));
        }
        if (n == 0) break;
        data.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return data;
}

Value read_file(const std::string& path) {
    const std::string data = read_file_bytes(path);
    try {
        return parse(data);
    } catch (const EncodingError& e) {
        throw EncodingError(path + ": " + e.what());
    } catch (const ParseError& e) {
        throw ParseError(path + ": " + e.what());
    }
}

}  // namespace olvex::json
