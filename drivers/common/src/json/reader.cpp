// A hand-written reader: no packaged JSON library accepts exactly the notebook rules (NaN and
// Infinity, exact big integers, lone surrogate escapes, Python's number spellings and nothing
// more), and reading is the main cost of a merge, so it is built for this format alone.
// It works without recursion: nesting is kept on an explicit stack, bounded by kMaxDepth.
#include "olvex/json/reader.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "node.hpp"
#include "utf8.hpp"
#include "olvex/errors.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

OLVEX_BEGIN_NAMESPACE
namespace json {

namespace {

// ---- UTF-8 -------------------------------------------------------------------------------

using detail::first_invalid_utf8;
using detail::utf8_sequence_length;

// Writes the UTF-8 of cp at out (lone surrogates in their three-byte form); returns the end.
char* put_utf8(char* out, std::uint32_t cp) noexcept {
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (cp >> 18));
        *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

// The character of a surrogate pair's escapes.
constexpr std::uint32_t from_surrogates(std::uint32_t high, std::uint32_t low) noexcept {
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// What a backslash and the byte after it stand for in a text, for every escape but \u; 0 where
// that byte makes no escape.
constexpr auto kEscaped = [] {
    std::array<char, 256> t{};
    t['"'] = '"';
    t['\\'] = '\\';
    t['/'] = '/';
    t['b'] = '\b';
    t['f'] = '\f';
    t['n'] = '\n';
    t['r'] = '\r';
    t['t'] = '\t';
    return t;
}();

char escaped(char e) noexcept { return kEscaped[static_cast<unsigned char>(e)]; }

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

[[noreturn]] void throw_encoding_error(std::string_view text, std::size_t bad) {
    static const char* hex = "0123456789abcdef";
    const auto b = static_cast<unsigned char>(text[bad]);
    throw EncodingError(std::string("not UTF-8: invalid byte 0x") + hex[b >> 4] + hex[b & 15] +
                        " at offset " + std::to_string(bad));
}

// The whole text must be UTF-8 before anything else is said about it: the parser checks it a
// window at a time a little ahead of where it reads, the rest at the document's end, and all of
// it before it reports any other fault, so a file that is not UTF-8 is always reported as such,
// at its first bad byte; its scans pass bytes from 0x80 up without looking at them.
void require_utf8(std::string_view text) {
    const std::size_t bad = first_invalid_utf8(text);
    if (bad != text.size()) throw_encoding_error(text, bad);
}

using detail::Access;

// The keys of one document: objects of a notebook repeat a few dozen keys hundreds of
// thousands of times, so each distinct key is stored once and its members share it. Open
// addressing over the key's bytes; past kMaxKeys distinct keys new ones are no longer kept
// (an object of many unique keys costs no more than before).
class KeyTable {
public:
    Text get(std::string_view key, detail::NodeArena& arena) {
        if (key.empty()) return Text();
        if (key.size() > kLongest) return Access::key(key.data(), key.size(), &arena);
        if (slots_.empty()) slots_.resize(64);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t slot = hash(key) & mask;; slot = (slot + 1) & mask) {
            Text& t = slots_[slot];
            if (t.empty()) {
                Text made = Access::key(key.data(), key.size(), &arena);
                if (count_ >= kMaxKeys) return made;
                t = made;
                if (++count_ * 2 > slots_.size()) grow();
                return made;
            }
            if (t.view() == key) return t;
        }
    }

private:
    static constexpr std::size_t kLongest = 64;
    static constexpr std::size_t kMaxKeys = 4096;

    static std::size_t hash(std::string_view key) noexcept {
        std::uint64_t h = 0xcbf29ce484222325u ^ key.size();
        for (const char c : key) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }

    void grow() {
        std::vector<Text> old(slots_.size() * 2);
        old.swap(slots_);
        const std::size_t mask = slots_.size() - 1;
        for (Text& t : old) {
            if (t.empty()) continue;
            std::size_t slot = hash(t.view()) & mask;
            while (!slots_[slot].empty()) slot = (slot + 1) & mask;
            slots_[slot] = std::move(t);
        }
    }

    std::vector<Text> slots_;
    std::size_t count_ = 0;
};

class Parser {
public:
    explicit Parser(std::string_view text)
        : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()), released_(text.data()) {}

    /// The text is a read-only private mapping of a file: the pages the reader has passed go
    /// back to the system as it reads (they come back from the file if read again).
    void give_back_as_read() noexcept {
        give_back_ = true;
        const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        page_mask_ = page > 0 ? page - 1 : 4095;
        // Pages that something else touched before the reader starts go first.
        release(end_);
        released_ = begin_;
    }

    Value document() {
        checked_ = begin_;
        check_utf8_ahead();
        skip_ws();
        if (p_ == end_) fail("Expecting value");
        Value result = value();
        skip_ws();
        if (p_ != end_) fail("Extra data");
        check_utf8(end_);
        return result;
    }

private:
    // An open container: where its items (or members) begin on the pending stacks.
    struct Frame {
        bool is_object;
        std::size_t start;
    };

    [[noreturn]] void fail(const char* what) const { fail_at(what, p_); }

    // Checks the UTF-8 of the input up to `upto` (from where the last check ended; a check
    // never ends inside a sequence, as it stops before a byte that continues one).
    void check_utf8(const char* upto) {
        while (upto != end_ && upto > checked_ && (static_cast<unsigned char>(*upto) & 0xC0) == 0x80) --upto;
        if (upto <= checked_) return;
        const auto n = static_cast<std::size_t>(upto - checked_);
        if (first_invalid_utf8(std::string_view(checked_, n)) != n) {
            require_utf8(std::string_view(begin_, static_cast<std::size_t>(end_ - begin_)));
        }
        checked_ = upto;
    }

    // Keeps the check a window ahead of the reading, so that it reads bytes just before the
    // parser does (and any long text it scans has been checked by the end of the document).
    void check_utf8_ahead() {
        check_utf8(end_ - p_ > kUtf8Window ? p_ + kUtf8Window : end_);
        next_check_ = checked_ - kUtf8Window / 2;
    }

    static constexpr std::ptrdiff_t kUtf8Window = std::ptrdiff_t{256} << 10;
    const char* checked_ = nullptr;     // the UTF-8 before this is checked
    const char* next_check_ = nullptr;  // check further when the reading passes this

    [[noreturn]] void fail_at(const std::string& what, const char* at) const {
        require_utf8(std::string_view(begin_, static_cast<std::size_t>(end_ - begin_)));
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
        if (p_ == end_ || static_cast<unsigned char>(*p_) > ' ') return;
#if defined(__SSE2__)
        // Indented files have runs of a line feed and spaces: sixteen bytes at a time.
        while (end_ - p_ >= 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_));
            const __m128i ws = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(x, _mm_set1_epi8('\n'))),
                _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(x, _mm_set1_epi8('\t'))));
            const auto other = static_cast<unsigned>(~_mm_movemask_epi8(ws)) & 0xFFFFu;
            if (other != 0) {
                p_ += __builtin_ctz(other);
                return;
            }
            p_ += 16;
        }
#endif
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

    // One value; containers are entered and filled iteratively. The items of open arrays and
    // the members of open objects wait on two stacks and move into their container, sized
    // exactly, when it closes.
    Value value() {
        Value done;
        for (;;) {
            // Read the start of a value: a scalar becomes `done`, a container is opened.
            if (p_ == end_) fail("Expecting value");
            switch (*p_) {
                case '{':
                case '[': {
                    if (stack_.size() >= kMaxDepth) {
                        fail_at("Nesting deeper than " + std::to_string(kMaxDepth) + " levels", p_);
                    }
                    const bool is_object = *p_ == '{';
                    ++p_;
                    skip_ws();
                    if (p_ != end_ && *p_ == (is_object ? '}' : ']')) {
                        ++p_;
                        done = is_object ? Access::object(nullptr, nullptr, &arena_) : Access::array(nullptr, nullptr, &arena_);
                        break;
                    }
                    stack_.push_back(Frame{is_object, is_object ? members_.size() : items_.size()});
                    if (is_object) read_key();
                    continue;  // read its first value
                }
                case '"':
                    if (!stack_.empty() && stack_.back().is_object && shared_member_text(done)) break;
                    done = text_value();
                    break;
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

            if (p_ > next_check_) check_utf8_ahead();
            // Attach finished values to their containers, closing containers as they end.
            for (;;) {
                if (stack_.empty()) return done;
                const Frame top = stack_.back();
                if (top.is_object) {
                    members_.back().value = std::move(done);
                } else {
                    items_.push_back(std::move(done));
                }
                skip_ws();
                if (p_ == end_) fail("Expecting ',' delimiter");
                if (*p_ == ',') {
                    ++p_;
                    skip_ws();
                    if (top.is_object) read_key();
                    break;  // read the next value
                }
                if (*p_ != (top.is_object ? '}' : ']')) fail("Expecting ',' delimiter");
                ++p_;
                if (top.is_object) {
                    const std::size_t count = members_.size() - top.start;
                    done = Access::object(members_.data() + top.start, members_.data() + members_.size(), &arena_);
                    // A repeated key let go of the earlier value, which the cache may name.
                    if (Access::members(done).size() != count) forget_shared_texts();
                    members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(top.start), members_.end());
                } else {
                    done = Access::array(items_.data() + top.start, items_.data() + items_.size(), &arena_);
                    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(top.start), items_.end());
                }
                stack_.pop_back();
                if (give_back_ && p_ - released_ >= kGiveBackStep) release(p_);
            }
        }
    }

    // Gives the whole pages in [released_, upto) back to the system.
    void release(const char* upto) noexcept {
        const auto from = (reinterpret_cast<std::uintptr_t>(released_) + page_mask_) & ~page_mask_;
        const auto to = reinterpret_cast<std::uintptr_t>(upto) & ~page_mask_;
        if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
        released_ = upto;
    }

    // At a member's key: reads it and the colon onto the members stack, leaving p_ at the value.
    void read_key() {
        if (p_ == end_ || *p_ != '"') fail("Expecting property name enclosed in double quotes");
        const std::string_view key = string();
        members_.push_back(Object::Member{keys_.get(key, arena_), Value()});
        skip_ws();
        if (p_ == end_ || *p_ != ':') fail("Expecting ':' delimiter");
        ++p_;
        skip_ws();
    }

    // The next quotation mark, backslash or control character from q, or end_. The input is
    // UTF-8 already (parse() checks it first), so bytes from 0x80 up pass like any other.
    const char* scan_plain(const char* q) const noexcept {
#if defined(__SSE2__)
        // Most texts end within the first sixteen bytes; long ones are passed 64 at a time.
        if (end_ - q >= 16) {
            unsigned mask = stop_mask(q);
            if (mask != 0) return q + __builtin_ctz(mask);
            q += 16;
            while (end_ - q >= 64 && (stop_mask(q) | stop_mask(q + 16) | stop_mask(q + 32) | stop_mask(q + 48)) == 0) {
                q += 64;
            }
            while (end_ - q >= 16) {
                mask = stop_mask(q);
                if (mask != 0) return q + __builtin_ctz(mask);
                q += 16;
            }
        }
#endif
        while (q != end_) {
            const auto c = static_cast<unsigned char>(*q);
            if (c == '"' || c == '\\' || c < 0x20) break;
            ++q;
        }
        return q;
    }

#if defined(__SSE2__)
    // The bytes of x that end a plain run: the quotation mark, the backslash and the control
    // characters (bytes whose top three bits are clear).
    static unsigned stop_mask(__m128i x) noexcept {
        const __m128i control = _mm_cmpeq_epi8(_mm_and_si128(x, _mm_set1_epi8(static_cast<char>(0xE0))), _mm_setzero_si128());
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('"')), _mm_cmpeq_epi8(x, _mm_set1_epi8('\\'))), control)));
    }
    static unsigned stop_mask(const char* at) noexcept {
        return stop_mask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
    }
#endif

    // The value of four hexadecimal digits at `at` (at least four bytes), or -1.
    static std::int32_t hex4_or_none(const char* at) noexcept {
        std::int32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = at[k];
            v <<= 4;
            if (c >= '0' && c <= '9') {
                v |= c - '0';
            } else if (c >= 'a' && c <= 'f') {
                v |= c - 'a' + 10;
            } else if (c >= 'A' && c <= 'F') {
                v |= c - 'A' + 10;
            } else {
                return -1;
            }
        }
        return v;
    }

    // How much of a text is copied sixteen bytes at a time before the rest is found first.
    static constexpr std::ptrdiff_t kBlockCopied = 256;

    // At an opening quotation mark: the text as a node, decoded in one pass that copies sixteen
    // bytes at a time straight into the free end of the arena's chunk while it looks for the
    // closing quotation mark, then claims what it used (past a few hundred bytes, runs without
    // escapes are found first and copied whole). nullptr, with nothing read and nothing claimed,
    // when the text does not fit there (a long one), ends within sixteen bytes of the input's
    // end, or holds a fault: the caller then takes the path that sizes the text first and
    // reports faults in order, and `first_stop` (null before) is set to the text's first quotation
    // mark, backslash or control character when that is known already.
    [[gnu::always_inline]] detail::TextNode* text_in_place(const char*& first_stop) noexcept {
#if defined(__SSE2__)
        std::size_t available;
        char* const room = arena_.tail(available);
        if (available > detail::NodeArena::kLargestInArena) available = detail::NodeArena::kLargestInArena;
        available &= ~std::size_t{3};
        if (available < sizeof(detail::TextNode) + 16) return nullptr;
        char* const data = room + sizeof(detail::TextNode);
        // A text of up to `last - data` bytes fits; sixteen-byte stores start at or before
        // last - 16, and an escape, which writes at most four, at or before last - 1: every
        // write stays within the room and the kReadPast bytes after it.
        char* const last = room + available;
        const char* q = p_ + 1;
        char* o = data;
        for (;;) {
            if (end_ - q < 16 || last - o < 16) return nullptr;
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), x);
            const unsigned mask = stop_mask(x);
            if (mask == 0) {
                q += 16;
                o += 16;
                if (o - data >= kBlockCopied) {
                    // A long text: the run up to its next stop is found, then copied whole.
                    const char* const stop = scan_plain(q);
                    if (stop - q > last - o) {
                        if (o - data == q - (p_ + 1)) first_stop = stop;  // no escape so far
                        return nullptr;
                    }
                    std::memcpy(o, q, static_cast<std::size_t>(stop - q));
                    o += stop - q;
                    q = stop;
                    if (q == end_) return nullptr;
                    if (*q == '"') break;
                }
                continue;
            }
            const auto k = __builtin_ctz(mask);
            q += k;
            o += k;
            if (*q == '"') break;
            if (*q != '\\' || end_ - q < 2) return nullptr;  // a control character, or the end
            if (q[1] == 'n') {  // the end of most lines of source
                *o++ = '\n';
                q += 2;
                continue;
            }
            if (q[1] == 'u') {
                if (end_ - q < 6) return nullptr;
                const std::int32_t unit = hex4_or_none(q + 2);
                if (unit < 0) return nullptr;
                auto cp = static_cast<std::uint32_t>(unit);
                if (cp >= 0xD800 && cp <= 0xDBFF && end_ - q >= 12 && q[6] == '\\' && q[7] == 'u') {
                    const std::int32_t low = hex4_or_none(q + 8);
                    if (low < 0) return nullptr;
                    if (low >= 0xDC00 && low <= 0xDFFF) {
                        cp = from_surrogates(cp, static_cast<std::uint32_t>(low));
                        q += 6;
                    }
                }
                o = put_utf8(o, cp);
                q += 6;
                continue;
            }
            const char c = escaped(q[1]);
            if (c == 0) return nullptr;
            *o++ = c;
            q += 2;
        }
        if (o > last) return nullptr;
        const auto n = static_cast<std::size_t>(o - data);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_setzero_si128());  // the bytes read past its end
        std::uint32_t offset;
        arena_.claim_tail(sizeof(detail::TextNode) + n, offset);
        p_ = q + 1;
        return new (room) detail::TextNode(n, offset);
#else
        return nullptr;
#endif
    }

    std::uint32_t hex4(const char* at) const {
        const std::int32_t v = end_ - at < 4 ? -1 : hex4_or_none(at);
        if (v < 0) fail_at("Invalid \\uXXXX escape", at - 1);
        return static_cast<std::uint32_t>(v);
    }

    // From the first stop of a text (q): its closing quotation mark, when the text has one
    // sound escape and no control character before it; nullptr otherwise (a text with more
    // escapes is decoded in one pass instead).
    const char* closing_quote(const char* q) const {
        for (bool first = true;; first = false) {
            if (q == end_) return nullptr;
            if (*q == '"') return q;
            if (*q != '\\' || end_ - q < 2 || !first) return nullptr;
            if (q[1] == 'u') {
                if (end_ - q < 6 || hex4_or_none(q + 2) < 0) return nullptr;
                q += 6;
            } else if (escaped(q[1]) != 0) {
                q += 2;
            } else {
                return nullptr;
            }
            q = scan_plain(q);
        }
    }

    // At an opening quotation mark: the text as a value. A text with one escape (a line of
    // source ends with \n) is decoded straight into its node, made at once big enough, once a
    // first pass has found where the text ends; other texts with escapes go through string(),
    // which also reports the first fault in order.
    Value text_value() {
        const char* first_stop = nullptr;
        if (detail::TextNode* t = text_in_place(first_stop)) return Access::string(t);
        const char* start = p_;
        const char* q = first_stop != nullptr ? first_stop : scan_plain(p_ + 1);
        if (q != end_ && *q == '"') {
            p_ = q + 1;
            return Access::string(start + 1, static_cast<std::size_t>(q - start - 1), &arena_);
        }
        const char* close = closing_quote(q);
        if (close == nullptr) {
            const std::string_view text = string();
            return Access::string(text.data(), text.size(), &arena_);
        }
        char* out;
        Value v = Access::string_room(static_cast<std::size_t>(close - start - 1), &arena_, out);
        char* const data = out;
        const char* r = start + 1;
        for (;;) {
            const auto* bs = static_cast<const char*>(std::memchr(r, '\\', static_cast<std::size_t>(close - r)));
            const char* run_end = bs == nullptr ? close : bs;
            std::memcpy(out, r, static_cast<std::size_t>(run_end - r));
            out += run_end - r;
            if (bs == nullptr) break;
            r = bs + 2;
            if (bs[1] != 'u') {
                *out++ = escaped(bs[1]);  // closing_quote found it sound
                continue;
            }
            std::uint32_t cp = hex4(bs + 2);
            r = bs + 6;
            if (cp >= 0xD800 && cp <= 0xDBFF && close - r >= 6 && r[0] == '\\' && r[1] == 'u') {
                const std::uint32_t low = hex4(r + 2);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    cp = from_surrogates(cp, low);
                    r += 6;
                }
            }
            out = put_utf8(out, cp);
        }
        Access::set_string_size(v, static_cast<std::size_t>(out - data));
        p_ = close + 1;
        return v;
    }

    // At an opening quotation mark, a member's value: a short text without escapes (an id, a
    // name, a kind, a colour, which recur across a document's objects) is shared with the last
    // equal one that hashed to its slot of a small cache and put in `out`. False, with nothing
    // read, for any other text, which text_value reads.
    bool shared_member_text(Value& out) {
#if defined(__SSE2__)
        const char* const s = p_ + 1;
        if (end_ - s < 32) return false;
        const __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
        const unsigned stops = stop_mask(x0) | stop_mask(x1) << 16;
        if (stops == 0) return false;
        const auto n = static_cast<unsigned>(__builtin_ctz(stops));
        if (n > kShortText || s[n] != '"') return false;
        p_ = s + n + 1;
        out = shared_text(s, n, x0, x1);
        return true;
#else
        (void)out;
        return false;
#endif
    }

#if defined(__SSE2__)
    // The text of the n bytes at s (x0 and x1 the 32 bytes from s), from the cache of short
    // member texts or made and put there.
    Value shared_text(const char* s, unsigned n, __m128i x0, __m128i x1) {
        // The hash of the text's bytes alone: those past its end are masked out.
        const __m128i at = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        const __m128i size = _mm_set1_epi8(static_cast<char>(n));
        x0 = _mm_and_si128(x0, _mm_cmplt_epi8(at, size));
        x1 = _mm_and_si128(x1, _mm_cmplt_epi8(_mm_add_epi8(at, _mm_set1_epi8(16)), size));
        const __m128i folded = _mm_xor_si128(x0, _mm_slli_si128(x1, 3));
        std::uint64_t lo, hi;
        std::memcpy(&lo, &folded, 8);
        std::memcpy(&hi, reinterpret_cast<const char*>(&folded) + 8, 8);
        std::uint64_t h = (lo ^ n) * 0x9E3779B97F4A7C15u;
        h = (h ^ (h >> 29) ^ hi) * 0xBF58476D1CE4E5B9u;
        if (shared_texts_.empty()) shared_texts_.resize(kSharedSlots);
        SharedText& slot = shared_texts_[(h >> 40) & (kSharedSlots - 1)];
        const auto check = static_cast<std::uint32_t>(h);
        if (slot.node != nullptr && slot.check == check && slot.node->view() == std::string_view(s, n)) {
            ++slot.node->refs;
            return Access::string(slot.node);
        }
        Value made = Access::string(s, n, &arena_);
        slot.node = static_cast<detail::TextNode*>(const_cast<void*>(Access::node(made)));
        slot.check = check;
        return made;
    }
#endif

    // Empties the cache of short member texts.
    void forget_shared_texts() noexcept {
        for (SharedText& slot : shared_texts_) slot.node = nullptr;
    }


    // At an opening quotation mark: the decoded text, valid until the next call. A text
    // without escapes is a view of the input; one with escapes is decoded into scratch_.
    std::string_view string() {
        const char* start = p_;
        const char* q = scan_plain(p_ + 1);
        if (q != end_ && *q == '"') {
            p_ = q + 1;
            return std::string_view(start + 1, static_cast<std::size_t>(q - start - 1));
        }
        scratch_.assign(start + 1, q);
        p_ = q;
        for (;;) {
            if (p_ == end_) fail_at("Unterminated string starting at", start);
            const char c = *p_;
            if (c == '"') {
                ++p_;
                return scratch_;
            }
            if (c != '\\') fail("Invalid control character at");
            if (end_ - p_ < 2) fail_at("Unterminated string starting at", start);
            if (p_[1] == 'u') {
                std::uint32_t cp = hex4(p_ + 2);
                p_ += 6;
                if (cp >= 0xD800 && cp <= 0xDBFF && end_ - p_ >= 6 && p_[0] == '\\' && p_[1] == 'u') {
                    const std::uint32_t low = hex4(p_ + 2);
                    if (low >= 0xDC00 && low <= 0xDFFF) {
                        cp = from_surrogates(cp, low);
                        p_ += 6;
                    }
                }
                append_utf8(scratch_, cp);
            } else if (const char c = escaped(p_[1]); c != 0) {
                scratch_.push_back(c);
                p_ += 2;
            } else {
                fail("Invalid \\escape");
            }
            q = scan_plain(p_);
            scratch_.append(p_, q);
            p_ = q;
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
            return Access::integer(digits);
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

    static constexpr std::ptrdiff_t kGiveBackStep = std::ptrdiff_t{4} << 20;
    // Member texts of up to this many bytes are shared through a cache of this many slots.
    static constexpr unsigned kShortText = 24;
    static constexpr std::size_t kSharedSlots = 4096;

    const char* begin_;
    const char* p_;
    const char* end_;
    const char* released_;  // pages before this were given back (give_back_as_read)
    bool give_back_ = false;
    std::uintptr_t page_mask_ = 4095;
    detail::NodeArena arena_;  // the document's nodes
    std::vector<Frame> stack_;
    std::vector<Value> items_;             // items of the open arrays
    std::vector<Object::Member> members_;  // members of the open objects
    std::string scratch_;                  // a text with escapes, decoded
    KeyTable keys_;                        // the keys met so far, shared by their members
    // Short member texts met lately (shared_member_text), by a hash of their bytes. The nodes
    // are not counted: the tree holds them, and a value leaves the tree while it is read only
    // where a repeated key replaces it, which empties the cache.
    struct SharedText {
        detail::TextNode* node = nullptr;
        std::uint32_t check = 0;  // the hash's low bits
    };
    std::vector<SharedText> shared_texts_;
};

}  // namespace

bool is_valid_utf8(std::string_view text) noexcept {
    return first_invalid_utf8(text) == text.size();
}

namespace {
void refuse_byte_order_mark(std::string_view text) {
    if (text.size() >= 3 && std::memcmp(text.data(), "\xEF\xBB\xBF", 3) == 0) {
        require_utf8(text);
        throw ParseError("Unexpected UTF-8 byte-order mark at the start of the document");
    }
}
}  // namespace

Value parse(std::string_view text) {
    refuse_byte_order_mark(text);
    return Parser(text).document();
}

namespace {

// Whether [text.data(), text.data() + text.size()) lies inside one read-only private mapping
// of a file, as /proc/self/maps lists the process's mappings: only there does giving pages
// back lose nothing (they come back from the file); on any other memory it would clear it.
bool inside_read_only_file_mapping(std::string_view text) {
    if (text.empty()) return false;
    const auto begin = reinterpret_cast<std::uintptr_t>(text.data());
    const std::uintptr_t end = begin + text.size();
    std::FILE* maps = std::fopen("/proc/self/maps", "re");
    if (maps == nullptr) return false;
    bool inside = false;
    char line[4096 + 256];
    bool line_start = true;  // a path longer than the buffer comes in pieces
    while (std::fgets(line, sizeof line, maps) != nullptr) {
        const bool at_start = line_start;
        line_start = std::strchr(line, '\n') != nullptr;
        if (!at_start) continue;
        unsigned long from = 0, to = 0, inode = 0;
        char perms[5] = {};
        if (std::sscanf(line, "%lx-%lx %4s %*s %*s %lu", &from, &to, perms, &inode) != 4) continue;
        if (begin < from || end > to) continue;
        inside = perms[0] == 'r' && perms[1] == '-' && perms[3] == 'p' && inode != 0;
        break;
    }
    std::fclose(maps);
    return inside;
}

}  // namespace

Value parse_file_mapping(std::string_view text) {
    if (!inside_read_only_file_mapping(text)) return parse(text);
    refuse_byte_order_mark(text);
    Parser parser(text);
    parser.give_back_as_read();
    return parser.document();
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

namespace {

// A whole file's bytes in a buffer that is not cleared first (read_file_bytes' string is).
// A large file's buffer is mapped on its own and asks for huge pages, so that filling it takes
// a few page faults rather than one for every four kilobytes.
struct FileBytes {
    struct Release {
        std::size_t mapped = 0;  // the length of the mapping, or 0: from new[]
        void operator()(char* p) const noexcept {
            if (mapped != 0) {
                ::munmap(p, mapped);
            } else {
                delete[] p;
            }
        }
    };
    std::unique_ptr<char[], Release> data;
    std::size_t size = 0;
};

constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::unique_ptr<char[], FileBytes::Release> file_buffer(std::size_t capacity) {
    if (capacity >= 2 * kHugePage) {
        const std::size_t length = (capacity + kHugePage - 1) & ~(kHugePage - 1);
        void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p != MAP_FAILED) {
            ::madvise(p, length, MADV_HUGEPAGE);  // only a wish: without it, plain pages
            return std::unique_ptr<char[], FileBytes::Release>(static_cast<char*>(p), FileBytes::Release{length});
        }
    }
    return std::unique_ptr<char[], FileBytes::Release>(new char[capacity], FileBytes::Release{});
}

FileBytes read_whole(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw SystemError(path + ": cannot open: " + std::strerror(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) throw SystemError(path + ": cannot read: Is a directory");
    // One byte more than the file's size, so that its end is seen without growing.
    std::size_t capacity = (st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0) + 1;
    if (capacity < 4096) capacity = 4096;
    FileBytes bytes{file_buffer(capacity), 0};
    for (;;) {
        if (bytes.size == capacity) {
            capacity *= 2;
            auto bigger = file_buffer(capacity);
            std::memcpy(bigger.get(), bytes.data.get(), bytes.size);
            bytes.data = std::move(bigger);
        }
        const ssize_t n = ::read(fd, bytes.data.get() + bytes.size, capacity - bytes.size);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw SystemError(path + ": cannot read: " + std::strerror(errno));
        }
        if (n == 0) return bytes;
        bytes.size += static_cast<std::size_t>(n);
    }
}

}  // namespace

Value read_file(const std::string& path, std::optional<Layout>* layout) {
    const FileBytes bytes = read_whole(path);
    const std::string_view text(bytes.data.get(), bytes.size);
    try {
        Value document = parse(text);
        if (layout != nullptr) *layout = detect_layout(text);
        return document;
    } catch (const EncodingError& e) {
        throw EncodingError(path + ": " + e.what());
    } catch (const ParseError& e) {
        throw ParseError(path + ": " + e.what());
    }
}

}  // namespace json
OLVEX_END_NAMESPACE
