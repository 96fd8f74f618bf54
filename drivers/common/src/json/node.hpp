// The nodes behind json::Value handles, the arena that the reader allocates them from, and the
// raw access that the reader, the writer and equality use to walk a tree without the checks of
// the public accessors. Private to the library.
//
// A text node holds its characters right after itself, in the same allocation; object keys
// (json::Text) are text nodes too. Nodes come either from malloc on their own or from a chunk
// of a NodeArena, which counts the live nodes in it and is freed with its last node; a node
// knows which by its chunk offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "olvex/json/value.hpp"

// Internal to the library: called directly, not through the dynamic linker's tables.
#define OLVEX_JSON_INTERNAL __attribute__((visibility("hidden")))

OLVEX_BEGIN_NAMESPACE
namespace json::detail {

// Every node begins with its count. Arrays and objects carry their kind themselves, so that
// freeing needs no virtual call; a handle's tag says when its node is a text.
enum class NodeKind : std::uint8_t { Array, Object };

struct Node {
    std::uint32_t refs = 1;
};

struct ContainerNode : Node {
    explicit ContainerNode(NodeKind k, std::uint32_t offset) : kind(k), chunk_offset(offset) {}
    NodeKind kind;
    std::uint32_t chunk_offset : 23;  // bytes from the start of its arena chunk; 0: malloc'd alone
};

static_assert(sizeof(ContainerNode) == 8);

// A text's UTF-8 (or a big integer's decimal digits) follows the node, which takes eight
// bytes, and at least kReadPast readable bytes follow the characters. A short text (under
// 4096 bytes) keeps its size and where it lives in one word: the size in bits 0-11, its chunk
// offset over four in bits 12-30 (0: malloc'd alone). A long one is malloc'd alone with its
// size in the four bytes before the node, and the word is kLong.
struct TextNode : Node {
    static constexpr std::size_t kMaxSize = 0xFFFFFFFFu;
    static constexpr std::size_t kMaxShort = 0xFFF;
    static constexpr std::uint32_t kLong = 0x80000000u;

    TextNode(std::size_t n, std::uint32_t offset) noexcept
        : meta(n > kMaxShort ? kLong : (offset >> 2) << 12 | static_cast<std::uint32_t>(n)) {
        if (n > kMaxShort) long_size() = static_cast<std::uint32_t>(n);
    }

    const char* data() const noexcept { return reinterpret_cast<const char*>(this + 1); }
    char* data() noexcept { return reinterpret_cast<char*>(this + 1); }
    std::size_t size() const noexcept { return (meta & kLong) != 0 ? long_size() : meta & kMaxShort; }
    void set_size(std::size_t n) noexcept {
        if ((meta & kLong) != 0) {
            long_size() = static_cast<std::uint32_t>(n);
        } else {
            meta = (meta & ~static_cast<std::uint32_t>(kMaxShort)) | static_cast<std::uint32_t>(n);
        }
    }
    /// Bytes from the start of its arena chunk; 0 when malloc'd alone.
    std::uint32_t chunk_offset() const noexcept { return (meta & kLong) != 0 ? 0 : (meta >> 12) << 2; }
    bool is_long() const noexcept { return (meta & kLong) != 0; }
    std::string_view view() const noexcept { return {data(), size()}; }
    static TextNode* of(const char* chars) noexcept {
        return reinterpret_cast<TextNode*>(const_cast<char*>(chars)) - 1;
    }
    /// The room a text of `n` bytes takes before its node (a long text's size).
    static constexpr std::size_t lead(std::size_t n) noexcept { return n > kMaxShort ? 4 : 0; }

    std::uint32_t meta;

private:
    std::uint32_t& long_size() const noexcept {
        return *reinterpret_cast<std::uint32_t*>(reinterpret_cast<char*>(const_cast<TextNode*>(this)) - 4);
    }
};

static_assert(sizeof(TextNode) == 8 && alignof(TextNode) == 4);
// json::Text decodes a key's size from the word right before its characters (TextNode::meta)
// and, for a long key, the four bytes before the node.
static_assert(sizeof(Text) == sizeof(char*) && sizeof(Object::Member) == 24);
// Arena texts are short: their chunk offset fits the word.
static_assert(2048 <= TextNode::kMaxShort);

struct ArrayNode : ContainerNode {
    explicit ArrayNode(std::uint32_t offset, Array a = {}) : ContainerNode(NodeKind::Array, offset), items(std::move(a)) {}
    Array items;
};

struct ObjectNode : ContainerNode {
    explicit ObjectNode(std::uint32_t offset) : ContainerNode(NodeKind::Object, offset) {}
    Object members;
};

// Bump allocation of the nodes of one document while it is read. Chunks grow from a few
// kilobytes to a megabyte; large texts get an allocation of their own.
class OLVEX_JSON_INTERNAL NodeArena {
public:
    NodeArena() = default;
    NodeArena(const NodeArena&) = delete;
    NodeArena& operator=(const NodeArena&) = delete;
    ~NodeArena();

    /// Room for `bytes`, aligned to `align` (4 or 8); `offset` tells the node where it lives.
    void* allocate(std::size_t bytes, std::size_t align, std::uint32_t& offset) {
        bytes = (bytes + 3) & ~std::size_t{3};
        if (bytes > kLargestInArena) return alone(bytes, offset);
        if (static_cast<std::size_t>(end_ - next_) < bytes + align) next_chunk();
        if (align == 8) next_ += reinterpret_cast<std::uintptr_t>(next_) & 4;
        void* p = next_;
        offset = static_cast<std::uint32_t>(next_ - chunk_start_);
        next_ += bytes;
        ++*chunk_live_;
        return p;
    }

    /// The free room at the end of the current chunk, for a text whose size is known only once
    /// it has been written there: `available` bytes from the returned address (4-aligned), and
    /// kReadPast more that may be written too. claim_tail() then takes the first `bytes` of it.
    char* tail(std::size_t& available) const noexcept {
        available = static_cast<std::size_t>(end_ - next_);
        return next_;
    }
    void claim_tail(std::size_t bytes, std::uint32_t& offset) noexcept {
        offset = static_cast<std::uint32_t>(next_ - chunk_start_);
        next_ += (bytes + 3) & ~std::size_t{3};
        ++*chunk_live_;
    }

    static constexpr std::size_t kLargestInArena = 2048;

private:
    void next_chunk();
    static void* alone(std::size_t bytes, std::uint32_t& offset);

    struct Chunk* chunk_ = nullptr;
    char* chunk_start_ = nullptr;
    std::size_t* chunk_live_ = nullptr;
    char* next_ = nullptr;
    char* end_ = nullptr;
    std::size_t chunk_size_ = 8192;
};

/// Every node's room is followed by at least this many bytes that may be read (never written):
/// the writer scans the end of a text sixteen bytes at a time.
inline constexpr std::size_t kReadPast = 16;

/// Room for a node: from `arena` when given, else malloc'd alone. Throws std::bad_alloc.
/// Without `read_past` (an array or object, which nothing reads past), a malloc'd node gets
/// no kReadPast bytes after it.
OLVEX_JSON_INTERNAL void* node_storage(std::size_t bytes, std::size_t align, NodeArena* arena, std::uint32_t& offset,
                                       bool read_past = true);
/// Destroys an array or object whose count has dropped to zero (not its children) and returns
/// its room.
OLVEX_JSON_INTERNAL void free_node(ContainerNode* node) noexcept;

// Unchecked views of a handle, for code that has tested the kind already.
struct OLVEX_JSON_INTERNAL Access {
    static Value::Tag tag(const Value& v) noexcept { return v.tag_; }
    static bool is_array(const Value& v) noexcept { return v.tag_ == Value::Tag::Array; }
    static bool is_object(const Value& v) noexcept { return v.tag_ == Value::Tag::Object; }
    static bool is_string(const Value& v) noexcept { return v.tag_ == Value::Tag::String; }
    /// The node behind a handle, or null for a scalar held in the handle.
    static const void* node(const Value& v) noexcept { return v.has_node() ? v.u_.p : nullptr; }
    static Array& items(const Value& v) noexcept { return static_cast<ArrayNode*>(v.u_.p)->items; }
    static Object& members(const Value& v) noexcept { return static_cast<ObjectNode*>(v.u_.p)->members; }
    /// A text's characters, or a big integer's digits.
    static std::string_view view(const Value& v) noexcept { return static_cast<TextNode*>(v.u_.p)->view(); }

    /// A text of the bytes [s, s + n), unchecked: the caller vouches for their UTF-8.
    static Value string(const char* s, std::size_t n, NodeArena* arena = nullptr);
    /// An object key of the bytes [s, s + n), unchecked like string().
    static Text key(const char* s, std::size_t n, NodeArena* arena = nullptr);
    /// The characters of a text or a key, which may be read kReadPast bytes past their end.
    static std::string_view padded_view(const Text& t) noexcept { return t.view(); }
    /// A text of a node already made (its count taken over).
    static Value string(TextNode* t) noexcept { return Value(t, Value::Tag::String); }
    /// A text with room for `n` bytes at `data`, to be filled and then cut to its size.
    static Value string_room(std::size_t n, NodeArena* arena, char*& data);
    static void set_string_size(const Value& v, std::size_t n) noexcept {
        auto* t = static_cast<TextNode*>(v.u_.p);
        t->set_size(n);
        clear_read_past(t);
    }
    /// Zeroes the bytes that may be read past a text's characters (they were never written).
    static void clear_read_past(TextNode* t) noexcept;
    static Value array(Value* first, Value* last, NodeArena* arena = nullptr);
    /// An object of the members [first, last), in order; a key that occurs again replaces the
    /// earlier value at the earlier position. The members are moved from.
    static Value object(Object::Member* first, Object::Member* last, NodeArena* arena = nullptr);
    /// An empty object with room for `n` members in its node.
    static Value object_room(std::size_t n, NodeArena* arena = nullptr);
    /// Moves the members of `o` to room of its own for `n` members.
    static void grow(Object& o, std::size_t n);
    /// Destroys the members of `o` and lets go of its room and index.
    static void clear(Object& o) noexcept;
    /// Moves the members of `from` into the empty `to`; `from` is left empty.
    static void take(Object& to, Object& from);
    static void drop_index(const Object& o) noexcept;
    /// Takes the member at `pos` out of `o` as erase() would remove it (later members move up,
    /// the index goes), but without letting go of its key or value: no count changes, so that
    /// a thread may take members out of objects of its own in a tree that others read.
    static Object::Member take_member(Object& o, std::size_t pos) noexcept {
        Object::Member taken = std::move(o.members_[pos]);
        // Each move lands in a member moved from already: nothing is let go.
        for (std::size_t i = pos + 1; i < o.size_; ++i) o.members_[i - 1] = std::move(o.members_[i]);
        o.members_[--o.size_].~Member();
        std::free(o.index_);
        o.index_ = nullptr;
        return taken;
    }
    /// A one-level copy of `from`, its members in the room of the new node.
    static Value object_copy(const Object& from);
    /// An integer from decimal digits already checked (as Value::integer takes them).
    static Value integer(std::string_view digits);
    /// An integer beyond the 64-bit range, from digits already checked.
    static Value big_integer(std::string_view digits);
};

}  // namespace json::detail
OLVEX_END_NAMESPACE
