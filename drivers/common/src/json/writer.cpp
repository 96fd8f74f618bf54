// The text of a document in a layout, written by hand: the exact bytes (those of Python's
// json.dumps) are not what any packaged JSON writer produces. Runs that need no escaping are
// copied in bulk, and output goes through a buffer, without recursion.
#include "olvex/json/writer.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "allowed_cpus.hpp"
#include "node.hpp"
#include "olvex/errors.hpp"
#include "olvex/json/reader.hpp"
#include "utf8.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

OLVEX_BEGIN_NAMESPACE
namespace json {

namespace {

using detail::Access;

constexpr char kHex[] = "0123456789abcdef";

// The two hexadecimal digits of every byte value.
constexpr auto kHexPairs = [] {
    std::array<char, 512> t{};
    for (std::size_t b = 0; b < 256; ++b) {
        t[2 * b] = kHex[b >> 4];
        t[2 * b + 1] = kHex[b & 15];
    }
    return t;
}();

[[gnu::always_inline]] inline char* put_u_escape(char* out, std::uint32_t unit) noexcept {
    out[0] = '\\';
    out[1] = 'u';
    std::memcpy(out + 2, &kHexPairs[2 * ((unit >> 8) & 0xFF)], 2);
    std::memcpy(out + 4, &kHexPairs[2 * (unit & 0xFF)], 2);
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

[[noreturn]] void refuse_byte(unsigned char b) {
    throw EncodingError(std::string("cannot write a text that is not UTF-8: invalid byte 0x") + kHex[b >> 4] +
                        kHex[b & 15]);
}

[[noreturn]] void refuse_pair() {
    throw EncodingError("cannot write a text that is not UTF-8: a surrogate pair in three-byte form");
}

[[noreturn]] void refuse_depth() {
    throw TypeError("value", "is nested deeper than " + std::to_string(kMaxDepth) +
                                 " levels (or holds itself): the text could not be read back");
}

#if defined(__SSE2__)
// The bytes of x that end a run written as it is: the quotation mark, the backslash, the
// control characters and every byte from 0x80 up (signed bytes below 0x20), and DEL where only
// ASCII is written.
template <bool Ascii>
inline unsigned stop_mask(__m128i x) noexcept {
    __m128i m = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('"')), _mm_cmpeq_epi8(x, _mm_set1_epi8('\\'))),
                             _mm_cmplt_epi8(x, _mm_set1_epi8(0x20)));
    if (Ascii) m = _mm_or_si128(m, _mm_cmpeq_epi8(x, _mm_set1_epi8(0x7F)));
    return static_cast<unsigned>(_mm_movemask_epi8(m));
}

template <bool Ascii>
inline unsigned stops_at(const char* at) noexcept {
    return stop_mask<Ascii>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
}
#endif

template <bool Ascii>
inline bool is_stop(unsigned char c) noexcept {
    return c < 0x20 || c >= 0x80 || c == '"' || c == '\\' || (Ascii && c == 0x7F);
}

// Length of the leading run of bytes that are written as they are.
template <bool Ascii>
std::size_t plain_run(const char* s, std::size_t n) noexcept {
    std::size_t i = 0;
#if defined(__SSE2__)
    while (i + 64 <= n &&
           (stops_at<Ascii>(s + i) | stops_at<Ascii>(s + i + 16) | stops_at<Ascii>(s + i + 32) |
            stops_at<Ascii>(s + i + 48)) == 0) {
        i += 64;
    }
    while (i + 16 <= n) {
        const unsigned mask = stops_at<Ascii>(s + i);
        if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask));
        i += 16;
    }
#endif
    while (i < n && !is_stop<Ascii>(static_cast<unsigned char>(s[i]))) ++i;
    return i;
}

// Where writing a stop left the output and the input.
struct Step {
    char* out;
    const char* in;
};

// Writes the run of UTF-8 sequences at p (before end), as escapes or as they are, until
// `bound` bytes of it are taken (or more, to finish a sequence). Refuses a sequence that is
// not UTF-8 by the rule of a value's texts. No byte takes more than three in the output.
template <bool Ascii>
[[gnu::noinline]] Step utf8_run(char* out, const char* p, const char* end, std::size_t bound) {
    const char* const stop = end - p > static_cast<std::ptrdiff_t>(bound) ? p + bound : end;
    do {
        const auto* u = reinterpret_cast<const unsigned char*>(p);
        if (Ascii) {
            // The common two- and three-byte sequences (neither overlong nor a surrogate
            // possible) straight to their escape; the others below.
            const unsigned c = u[0];
            if (c >= 0xC2 && c <= 0xDF && end - p >= 2 && (u[1] & 0xC0) == 0x80) {
                out = put_u_escape(out, ((c & 0x1Fu) << 6) | (u[1] & 0x3Fu));
                p += 2;
                continue;
            }
            if (c >= 0xE1 && c <= 0xEF && c != 0xED && end - p >= 3 && (u[1] & 0xC0) == 0x80 && (u[2] & 0xC0) == 0x80) {
                out = put_u_escape(out, ((c & 0x0Fu) << 12) | ((u[1] & 0x3Fu) << 6) | (u[2] & 0x3Fu));
                p += 3;
                continue;
            }
        }
        const std::size_t len = detail::utf8_sequence_length(u, static_cast<std::size_t>(end - p), true);
        if (len == 0) refuse_byte(u[0]);
        if (len == 3 && u[0] == 0xED && u[1] >= 0xA0) {
            // A lone surrogate: its escape whatever the layout, and never the half of a pair.
            if (detail::is_high_surrogate(u) && end - p >= 6 &&
                detail::utf8_sequence_length(u + 3, static_cast<std::size_t>(end - p - 3), true) == 3 &&
                detail::is_low_surrogate(u + 3)) {
                refuse_pair();
            }
            out = put_u_escape(out, detail::utf8_decode(u, 3));
        } else if (Ascii) {
            std::uint32_t cp = detail::utf8_decode(u, len);
            if (cp >= 0x10000) {
                cp -= 0x10000;
                out = put_u_escape(out, 0xD800 + (cp >> 10));
                out = put_u_escape(out, 0xDC00 + (cp & 0x3FF));
            } else {
                out = put_u_escape(out, cp);
            }
        } else {
            std::memcpy(out, p, len);
            out += len;
        }
        p += len;
    } while (p < stop && static_cast<unsigned char>(*p) >= 0x80);
    return {out, p};
}

// Writes what stands for the stop at p (before end): one character below 0x80 as its escape,
// or the run of UTF-8 sequences that starts there (see utf8_run). No byte takes more than six
// in the output.
template <bool Ascii>
inline Step escape(char* out, const char* p, const char* end, std::size_t bound) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == '\n') {  // the end of most lines of source
        std::memcpy(out, "\\n", 2);
        return {out + 2, p + 1};
    }
    if (c >= 0x80) return utf8_run<Ascii>(out, p, end, bound);
    switch (c) {
        case '"': *out++ = '\\'; *out++ = '"'; break;
        case '\\': *out++ = '\\'; *out++ = '\\'; break;
        case '\n': *out++ = '\\'; *out++ = 'n'; break;
        case '\r': *out++ = '\\'; *out++ = 'r'; break;
        case '\t': *out++ = '\\'; *out++ = 't'; break;
        case '\b': *out++ = '\\'; *out++ = 'b'; break;
        case '\f': *out++ = '\\'; *out++ = 'f'; break;
        default: out = put_u_escape(out, c); break;  // the other control characters, DEL
    }
    return {out, p + 1};
}

// A document's text through a buffer of fixed size: full buffers, and runs of text too long to
// be worth copying, go to drain(data, size).
template <typename Drain>
class Writer {
public:
    static constexpr std::size_t kSlack = 64;  // room that a single token may need

    Writer(char* buffer, std::size_t size, Drain& drain, const Layout& layout)
        : begin_(buffer), pos_(buffer), limit_(buffer + size - kSlack), drain_(drain),
          indent_(layout.indent ? static_cast<long long>(*layout.indent) : -1), ascii_(layout.ensure_ascii) {}

    void flush() {
        if (pos_ != begin_) drain_(begin_, static_cast<std::size_t>(pos_ - begin_));
        pos_ = begin_;
    }

    void value(const Value& root) {
        // The settings are fixed for a whole document: each pair has a loop of its own.
        if (indent_ < 0) {
            ascii_ ? walk<false, true>(root) : walk<false, false>(root);
        } else {
            ascii_ ? walk<true, true>(root) : walk<true, false>(root);
        }
    }

    void line_feed() {
        room();
        *pos_++ = '\n';
    }

    // The items of `items`, when value() comes to that array, go through `write_items`
    // (called with the array's depth, after this writer's text so far went to the drain)
    // instead of being written here in turn.
    void split_at(const Array& items, std::function<void(const Array&, std::size_t)> write_items) {
        split_items_ = &items;
        write_items_ = std::move(write_items);
    }

    // The items [first, last) of an array `depth` levels deep, each after its separator, as
    // value() would write them there; `at_start`: whether `first` is the array's first item.
    void items(const Value* first, const Value* last, bool at_start, std::size_t depth) {
        base_ = depth;
        if (indent_ < 0) {
            ascii_ ? items<false, true>(first, last, at_start) : items<false, false>(first, last, at_start);
        } else {
            ascii_ ? items<true, true>(first, last, at_start) : items<true, false>(first, last, at_start);
        }
    }

private:
    template <bool Indent, bool Ascii>
    void items(const Value* first, const Value* last, bool at_start) {
        for (const Value* v = first; v != last; ++v) {
            room();
            separator<Indent>(at_start && v == first, 0);
            walk<Indent, Ascii>(*v);
        }
    }

    template <bool Indent, bool Ascii>
    void walk(const Value& root) {
        // An open container: the items (or members) still to write.
        struct Frame {
            const Value* next_item;
            const Value* end_items;
            const Object::Member* next_member;
            const Object::Member* end_members;
            bool first;
        };
        // The open containers are stack[0, depth); grown by hand, so that opening one stays
        // a few instructions.
        static_assert(kMaxDepth >= 16 && (kMaxDepth & (kMaxDepth - 1)) == 0, "the stack reaches kMaxDepth exactly");
        std::size_t capacity = 16, depth = 0;
        std::unique_ptr<Frame[]> stack(new Frame[capacity]);
        auto open = [&]() -> Frame& {
            if (depth + base_ == kMaxDepth) refuse_depth();
            if (depth == capacity) {
                std::unique_ptr<Frame[]> bigger(new Frame[2 * capacity]);
                std::copy(stack.get(), stack.get() + depth, bigger.get());
                stack = std::move(bigger);
                capacity *= 2;
            }
            Frame& f = stack[depth++];
            f.first = true;
            return f;
        };
        const Value* v = &root;
        for (;;) {
            // Emit v: a scalar completely, a container's opening (or "[]"/"{}").
            room();
            if (Access::is_array(*v)) {
                const Array& items = Access::items(*v);
                if (items.empty()) {
                    if (depth + base_ == kMaxDepth) refuse_depth();  // reading counts it as a level too
                    put("[]", 2);
                } else if (&items == split_items_) {
                    if (depth + base_ == kMaxDepth) refuse_depth();
                    *pos_++ = '[';
                    flush();
                    write_items_(items, base_ + depth + 1);
                    room();
                    close<Indent>(']', depth + 1);
                } else {
                    *pos_++ = '[';
                    Frame& f = open();
                    f.next_item = items.data();
                    f.end_items = items.data() + items.size();
                    f.end_members = nullptr;
                }
            } else if (Access::is_object(*v)) {
                const Object& members = Access::members(*v);
                if (members.empty()) {
                    if (depth + base_ == kMaxDepth) refuse_depth();
                    put("{}", 2);
                } else {
                    *pos_++ = '{';
                    Frame& f = open();
                    f.next_member = &*members.begin();
                    f.end_members = &*members.begin() + members.size();
                }
            } else if (Access::is_string(*v)) {
                string<Ascii>(Access::view(*v));
            } else {
                scalar(*v);
            }

            // Find the next value to emit, closing finished containers.
            v = nullptr;
            while (depth != 0) {
                Frame& top = stack[depth - 1];
                room();
                if (top.end_members == nullptr) {
                    if (top.next_item != top.end_items) {
                        separator<Indent>(top.first, depth);
                        top.first = false;
                        v = top.next_item++;
                        // Its node lies elsewhere in memory: ask for a later one's early.
                        if (top.end_items - v > 8) __builtin_prefetch(Access::node(v[8]));
                        break;
                    }
                    close<Indent>(']', depth);
                } else {
                    if (top.next_member != top.end_members) {
                        separator<Indent>(top.first, depth);
                        top.first = false;
                        const Object::Member& m = *top.next_member++;
                        string<Ascii>(Access::padded_view(m.key));
                        room();
                        put(": ", 2);
                        v = &m.value;
                        break;
                    }
                    close<Indent>('}', depth);
                }
                --depth;
            }
            if (v == nullptr) return;
        }
    }

    // Makes sure that kSlack bytes fit.
    void room() {
        if (pos_ > limit_) flush();
    }

    void put(const char* s, std::size_t n) noexcept {
        std::memcpy(pos_, s, n);
        pos_ += n;
    }

    // Before an item of a container `depth` levels deep (room() done).
    template <bool Indent>
    void separator(bool first, std::size_t depth) {
        if (!Indent) {
            if (!first) put(", ", 2);
            return;
        }
        if (!first) *pos_++ = ',';
        new_line(depth);
    }

    // The end of a container `depth` levels deep (room() done).
    template <bool Indent>
    void close(char bracket, std::size_t depth) {
        if (Indent) {
            new_line(depth - 1);
            room();
        }
        *pos_++ = bracket;
    }

    // A line feed and the indentation of `depth` levels (room() done).
    void new_line(std::size_t depth) {
        static constexpr char kSpaces[kSlack + 1] = "                                                                ";
        *pos_++ = '\n';
        std::size_t n = (base_ + depth) * static_cast<std::size_t>(indent_);
        while (n != 0) {
            room();
            const std::size_t k = n < kSlack - 1 ? n : kSlack - 1;
            put(kSpaces, k);
            n -= k;
        }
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

    // A number, a boolean or null.
    void scalar(const Value& v) {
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
            default: break;
        }
    }

    // A text or a key: `s` is the characters of a text node or a json::Text, which may be read
    // sixteen bytes past their end.
    template <bool Ascii>
    [[gnu::noinline]] void string(std::string_view s) {
        // Every byte takes at most six in the output (a control character as \u00XX), so a
        // text that fits that way is written straight into the buffer, copying and scanning
        // sixteen bytes at a time; longer texts go through the drain piece by piece.
        const std::size_t worst = 6 * s.size() + 2;
        if (worst > static_cast<std::size_t>(limit_ - pos_)) {
            flush();
            if (worst > static_cast<std::size_t>(limit_ - pos_)) {
                long_string<Ascii>(s);
                return;
            }
        }
        char* o = pos_;
        *o++ = '"';
        const char* p = s.data();
        const char* const end = p + s.size();
#if defined(__SSE2__)
        while (end - p >= 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), x);
            const unsigned mask = stop_mask<Ascii>(x);
            if (mask == 0) {
                p += 16;
                o += 16;
                continue;
            }
            const auto k = __builtin_ctz(mask);
            const Step step = escape<Ascii>(o + k, p + k, end, s.size());
            o = step.out;
            p = step.in;
        }
        // The last bytes, sixteen at a time too: the storage of texts and keys is padded.
        while (p != end) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), x);
            const auto left = static_cast<unsigned>(end - p);
            const auto k = static_cast<unsigned>(__builtin_ctz(stop_mask<Ascii>(x) | (1u << left)));
            if (k >= left) {
                o += left;
                break;
            }
            const Step step = escape<Ascii>(o + k, p + k, end, s.size());
            o = step.out;
            p = step.in;
        }
#else
        while (p != end) {
            if (is_stop<Ascii>(static_cast<unsigned char>(*p))) {
                const Step step = escape<Ascii>(o, p, end, s.size());
                o = step.out;
                p = step.in;
            } else {
                *o++ = *p++;
            }
        }
#endif
        *o++ = '"';
        pos_ = o;
    }

    template <bool Ascii>
    void long_string(std::string_view s) {
        *pos_++ = '"';
        const char* p = s.data();
        const char* const end = p + s.size();
        while (p != end) {
            const std::size_t run = plain_run<Ascii>(p, static_cast<std::size_t>(end - p));
            bulk(p, run);
            p += run;
            if (p == end) break;
            room();
            const Step step = escape<Ascii>(pos_, p, end, 8);  // at most 11 bytes, 33 written: within kSlack
            pos_ = step.out;
            p = step.in;
        }
        room();
        *pos_++ = '"';
    }

    char* begin_;
    char* pos_;
    char* limit_;
    Drain& drain_;
    long long indent_;  // spaces per level, or -1: one line
    bool ascii_;
    std::size_t base_ = 0;  // the levels of the containers around what this writer writes
    const Array* split_items_ = nullptr;
    std::function<void(const Array&, std::size_t)> write_items_;
};

constexpr std::size_t kBuffer = 1 << 20;

template <typename Drain>
void write_value(const Value& value, const Layout& layout, std::size_t buffer_size, Drain& drain) {
    std::unique_ptr<char[]> buffer(new char[buffer_size]);
    Writer<Drain> w(buffer.get(), buffer_size, drain, layout);
    w.value(value);
    if (layout.final_newline) w.line_feed();
    w.flush();
}

}  // namespace

std::string double_text(double d) {
    char buf[64];
    return std::string(buf, put_double(buf, d));
}

void append_text(const Value& value, std::string& out, const Layout& layout) {
    // The text is collected in pieces and joined once, so that it is not copied again and
    // again as it grows, and `out` is not touched when the writer refuses the value.
    std::vector<std::string> pieces;
    std::size_t total = 0;
    auto drain = [&](const char* s, std::size_t n) {
        pieces.emplace_back(s, n);
        total += n;
    };
    const bool small = !Access::is_array(value) && !Access::is_object(value);
    write_value(value, layout, small ? 4096 : kBuffer, drain);
    out.reserve(out.size() + total);
    for (const std::string& piece : pieces) out.append(piece);
}

std::string to_text(const Value& value, const Layout& layout) {
    std::string out;
    append_text(value, out, layout);
    return out;
}

namespace {

// A large document is written on several threads: the items of its largest array (a
// notebook's cells) in parts of a few hundred items, each part's text made on a thread of its
// own and written to the file in order by the calling thread. At most kAhead parts are made
// ahead of the one being written, so that the text in memory stays a few megabytes.
constexpr std::size_t kSplitFrom = 512;     // items: fewer are written in turn
constexpr std::size_t kPartItems = 256;     // items a part holds at most
constexpr unsigned kMaxPartWriters = 4;
constexpr std::size_t kAhead = 2 * kMaxPartWriters;

// The array whose items are written in parts: the document itself, or the largest array
// among its members; none where it has fewer than kSplitFrom items.
const Array* split_array(const Value& value) {
    const Array* found = nullptr;
    if (Access::is_array(value)) {
        found = &Access::items(value);
    } else if (Access::is_object(value)) {
        for (const Object::Member& m : Access::members(value)) {
            if (!Access::is_array(m.value)) continue;
            const Array& items = Access::items(m.value);
            if (found == nullptr || items.size() > found->size()) found = &items;
        }
    }
    return found != nullptr && found->size() >= kSplitFrom ? found : nullptr;
}

// The threads that may make parts: one for each CPU the process may run on, at most
// kMaxPartWriters; fewer than two write in turn.
unsigned part_writers() noexcept { return std::min(allowed_cpus(), kMaxPartWriters); }

// The parts of one array's items: made by the helpers in order of their numbers, taken by the
// writing thread in the same order.
class Parts {
public:
    Parts(const Array& items, std::size_t depth, const Layout& layout)
        : items_(items), depth_(depth), layout_(layout), parts_((items.size() + kPartItems - 1) / kPartItems) {}

    std::size_t count() const noexcept { return parts_.size(); }

    // A helper's loop: makes the next part not yet taken until none is left or the writing
    // ended.
    void make() noexcept {
        auto buffer = std::make_unique<char[]>(kBuffer);
        for (;;) {
            std::size_t k;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return stop_ || next_ >= parts_.size() || next_ < written_ + kAhead; });
                if (stop_ || next_ >= parts_.size()) return;
                k = next_++;
            }
            Part& part = parts_[k];
            try {
                auto drain = [&part](const char* s, std::size_t n) { part.text.append(s, n); };
                Writer<decltype(drain)> w(buffer.get(), kBuffer, drain, layout_);
                const Value* first = items_.data() + k * kPartItems;
                const Value* last = items_.data() + std::min(items_.size(), (k + 1) * kPartItems);
                w.items(first, last, k == 0, depth_);
                w.flush();
            } catch (...) {
                part.error = std::current_exception();
            }
            {
                std::lock_guard lock(mutex_);
                part.done = true;
            }
            changed_.notify_all();
        }
    }

    // Waits for part k and hands it over (its text, or its refusal rethrown); the helpers may
    // then go on to part k + kAhead.
    template <typename Drain>
    void write(std::size_t k, Drain& drain) {
        Part& part = parts_[k];
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return part.done; });
        }
        if (part.error) std::rethrow_exception(part.error);
        drain(part.text.data(), part.text.size());
        std::string().swap(part.text);
        {
            std::lock_guard lock(mutex_);
            written_ = k + 1;
        }
        changed_.notify_all();
    }

    // Ends the helpers' loops: no part is made after this.
    void stop() noexcept {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
    }

private:
    struct Part {
        std::string text;
        std::exception_ptr error;
        bool done = false;
    };

    const Array& items_;
    const std::size_t depth_;
    const Layout& layout_;
    std::vector<Part> parts_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t next_ = 0;     // the first part no helper has taken
    std::size_t written_ = 0;  // the parts handed over
    bool stop_ = false;
};

// The helpers of one Parts, started with every signal blocked (the process's handlers run on
// the threads that expect them), stopped and joined when it goes.
class PartWriters {
public:
    PartWriters(Parts& parts, unsigned n) : parts_(parts) {
        sigset_t all, old;
        sigfillset(&all);
        ::pthread_sigmask(SIG_BLOCK, &all, &old);
        try {
            for (unsigned i = 0; i < n; ++i) threads_.emplace_back([&parts] { parts.make(); });
        } catch (const std::system_error&) {
            // Fewer threads: those started make every part; none, and the writing thread does.
        }
        ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
    ~PartWriters() {
        parts_.stop();
        for (std::thread& t : threads_) t.join();
    }
    PartWriters(const PartWriters&) = delete;
    PartWriters& operator=(const PartWriters&) = delete;

    bool any() const noexcept { return !threads_.empty(); }

private:
    Parts& parts_;
    std::vector<std::thread> threads_;
};

}  // namespace

namespace {

// Writes to the file descriptor fd, all of each piece.
struct FdDrain {
    int fd;
    void operator()(const char* p, std::size_t n) const {
        while (n != 0) {
            const ssize_t w = ::write(fd, p, n);
            if (w < 0) {
                if (errno == EINTR) continue;
                throw SystemError(std::strerror(errno));
            }
            p += w;
            n -= static_cast<std::size_t>(w);
        }
    }
};

}  // namespace

void write_fd(const Value& value, int fd, const Layout& layout) {
    FdDrain drain{fd};
    write_value(value, layout, kBuffer, drain);
}

void write_fd_in_parts(const Value& value, int fd, const Layout& layout) {
    FdDrain drain{fd};
    const Array* split = split_array(value);
    const unsigned writers = split != nullptr ? part_writers() : 1;
    if (writers < 2) {
        write_value(value, layout, kBuffer, drain);
        return;
    }
    std::unique_ptr<char[]> buffer(new char[kBuffer]);
    Writer<FdDrain> w(buffer.get(), kBuffer, drain, layout);
    w.split_at(*split, [&](const Array& items, std::size_t depth) {
        Parts parts(items, depth, layout);
        PartWriters helpers(parts, writers);
        if (helpers.any()) {
            for (std::size_t k = 0; k < parts.count(); ++k) parts.write(k, drain);
            return;
        }
        // No thread to be had: the items in turn, straight to the file.
        std::unique_ptr<char[]> room(new char[kBuffer]);
        Writer<FdDrain> in_turn(room.get(), kBuffer, drain, layout);
        in_turn.items(items.data(), items.data() + items.size(), true, depth);
        in_turn.flush();
    });
    w.value(value);
    if (layout.final_newline) w.line_feed();
    w.flush();
}

}  // namespace json
OLVEX_END_NAMESPACE
