// json::Text: the key of an object member. An immutable UTF-8 text in reference-counted
// storage of the JSON core, which copies share; the storage is padded, so that the writer may
// scan a key sixteen bytes at a time without reading past an allocation. Like Value, a Text
// belongs to one thread at a time (its count is not atomic).
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include "olvex/export.h"

OLVEX_BEGIN_NAMESPACE
namespace json {

namespace detail {
struct Access;
/// Where the empty text's characters lie (four bytes in): readable, and zero, for sixteen
/// bytes, after a size of zero, as a stored text's characters follow its size.
alignas(4) inline constexpr char kNoChars[20] = {};
}  // namespace detail

/// The key of an object member: immutable UTF-8 text that copies share (see the top of this
/// header).
class OLVEX_API Text {
public:
    /// The empty text.
    Text() noexcept = default;
    /// A copy of `text`, which must be UTF-8 as a Value's text (a lone surrogate in its
    /// three-byte form allowed): otherwise olvex::EncodingError.
    explicit Text(std::string_view text);
    /// A copy of `text` (see Text(std::string_view)); a null pointer is an olvex::TypeError.
    explicit Text(const char* text);
    /// A copy of `text` (see Text(std::string_view)).
    explicit Text(const std::string& text) : Text(std::string_view(text)) {}

    /// The same text, shared (nothing is copied).
    Text(const Text& other) noexcept : data_(other.data_) {
        if (size() != 0) retain();
    }
    /// Takes over `other`'s text; `other` is empty afterwards.
    Text(Text&& other) noexcept : data_(other.data_) { other.reset(); }
    /// Shares `other`'s text (nothing is copied).
    Text& operator=(const Text& other) noexcept {
        if (this != &other) {
            if (other.size() != 0) other.retain();
            if (size() != 0) release();
            data_ = other.data_;
        }
        return *this;
    }
    /// Takes over `other`'s text; `other` is empty afterwards.
    Text& operator=(Text&& other) noexcept {
        if (this != &other) {
            if (size() != 0) release();
            data_ = other.data_;
            other.reset();
        }
        return *this;
    }
    ~Text() {
        if (size() != 0) release();
    }

    /// The characters, good as long as some copy of the text lives.
    std::string_view view() const noexcept { return {data_, size()}; }
    /// The characters, as view() gives them.
    operator std::string_view() const noexcept { return view(); }
    /// The first character (not NUL-terminated).
    const char* data() const noexcept { return data_; }
    /// The number of bytes.
    std::size_t size() const noexcept {
        // The word right before the characters: the size in its low twelve bits, or its top
        // bit set and the size four bytes further back (texts of 4096 bytes or more).
        std::uint32_t w;
        __builtin_memcpy(&w, data_ - 4, sizeof w);
        if ((w & 0x80000000u) == 0) return w & 0xFFFu;
        __builtin_memcpy(&w, data_ - 12, sizeof w);
        return w;
    }
    /// Whether the text is empty.
    bool empty() const noexcept { return size() == 0; }
    /// A std::string copy of the characters.
    std::string str() const { return std::string(data_, size()); }

    /// Byte-wise comparisons with another text or a string view.
    friend bool operator==(const Text& a, const Text& b) noexcept { return a.view() == b.view(); }
    /// @copydoc operator==(const Text&, const Text&)
    friend bool operator==(const Text& a, std::string_view b) noexcept { return a.view() == b; }
    /// @copydoc operator==(const Text&, const Text&)
    friend auto operator<=>(const Text& a, const Text& b) noexcept { return a.view() <=> b.view(); }
    /// @copydoc operator==(const Text&, const Text&)
    friend auto operator<=>(const Text& a, std::string_view b) noexcept { return a.view() <=> b; }

private:
    // Over storage of the core whose characters are at `data`, their size (not zero) coded
    // before them; takes over its count.
    explicit Text(const char* data, std::nullptr_t) noexcept : data_(data) {}
    void reset() noexcept { data_ = detail::kNoChars + 4; }
    void retain() const noexcept;
    void release() noexcept;

    // The characters; their size is coded before them (see size()). The empty text has no
    // storage of its own.
    const char* data_ = detail::kNoChars + 4;

    friend struct detail::Access;
};

/// Writes the characters of `text` to `out`.
OLVEX_API std::ostream& operator<<(std::ostream& out, const Text& text);

}  // namespace json
OLVEX_END_NAMESPACE
