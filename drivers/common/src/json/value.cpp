/*
 * Builds, shares, copies and frees JSON values. A value is a tag with either an inline scalar or a
 * pointer to a reference-counted node, so copying a value shares its node until shallow_copy or
 * deep_copy makes a new one. Nodes come from node_storage, either malloc'd alone or cut from an
 * arena's chunk, and the offset recorded at that moment decides later how the memory is given
 * back. Releasing the last reference leads to free_text for texts and to destroy_tree for
 * containers. Objects keep their members in insertion order and add a hash index once they have
 * more than eight.
 */
#include "olvex/json/value.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <ostream>
#include <stdexcept>

#include "olvex/errors.hpp"
#include "node.hpp"
#include "utf8.hpp"

OLVEX_BEGIN_NAMESPACE
namespace json {

using detail::Access;
using detail::ArrayNode;
using detail::ContainerNode;
using detail::Node;
using detail::NodeKind;
using detail::ObjectNode;
using detail::TextNode;

namespace {

// Never returns, which is why accessors such as as_int64 can end with this call instead of a
// return statement.
[[noreturn]] void wrong_kind(const char* what, const char* wanted, Kind got) {
    throw TypeError(what, std::string("must be ") + wanted + ", not " + kind_name(got));
}

}  // namespace

// ---- Nodes and their room ------------------------------------------------------------------

namespace detail {

// Header at the start of a block that many nodes share. The 16-byte alignment makes it 16 bytes
// long, so the first node lies at offset 16 and offset 0 stays free to mean "malloc'd alone".
struct alignas(16) Chunk {
    std::size_t live;  // nodes in the chunk, plus one while an arena still allocates from it
};

namespace {
constexpr std::size_t kLargestChunk = std::size_t{1} << 20;  // chunk offsets have 24 bits

// Gives up one share of the chunk; the last one frees it. The count is a plain integer, so nodes
// of the same chunk must not be released from two threads at once.
void release_chunk(Chunk* c) noexcept {
    if (--c->live == 0) std::free(c);
}
}  // namespace

// Drops just the arena's own share: nodes that outlive the arena keep the chunk alive, and the
// last of them frees it.
NodeArena::~NodeArena() {
    if (chunk_ != nullptr) release_chunk(chunk_);
}

// Allocates before touching any field, so a failed malloc leaves the arena on its old chunk.
void NodeArena::next_chunk() {
    auto* c = static_cast<Chunk*>(std::malloc(chunk_size_));
    if (c == nullptr) throw std::bad_alloc();
    // The arena's own share. Without it, the chunk would be freed as soon as its first nodes died,
    // while the arena still hands out room from it.
    c->live = 1;
    // Frees the old chunk right away if its nodes are already gone; otherwise the last of those
    // nodes does it.
    if (chunk_ != nullptr) release_chunk(chunk_);
    chunk_ = c;
    chunk_start_ = reinterpret_cast<char*>(c);
    chunk_live_ = &c->live;
    next_ = reinterpret_cast<char*>(c) + sizeof(Chunk);
    // The final kReadPast bytes are held back, so that clear_read_past after a text ending at end_
    // still writes inside the malloc'd block.
    end_ = reinterpret_cast<char*>(c) + chunk_size_ - kReadPast;
    if (chunk_size_ < kLargestChunk) chunk_size_ *= 2;
}

// With no arena, node_storage sets the offset to 0, the mark by which free_text and free_node
// choose std::free over release_chunk.
void* NodeArena::alone(std::size_t bytes, std::uint32_t& offset) { return node_storage(bytes, 8, nullptr, offset); }

// Hands out raw memory; the caller constructs the node in it and stores `offset` there. `align`
// matters just to the arena, as malloc's alignment already covers the 4 and 8 asked for here.
// `read_past` adds the tail that clear_read_past fills after a text; containers pass false.
void* node_storage(std::size_t bytes, std::size_t align, NodeArena* arena, std::uint32_t& offset, bool read_past) {
    if (arena != nullptr) return arena->allocate(bytes, align, offset);
    void* p = std::malloc(read_past ? bytes + kReadPast : bytes);
    if (p == nullptr) throw std::bad_alloc();
    offset = 0;
    return p;
}

namespace {
// A text node whose count dropped to zero.
inline void free_text(TextNode* t) noexcept {
    if (t->is_long()) {
        // The malloc'd block of a long text starts 4 bytes before the node, where its size lies,
        // so that address and not the node's must go to std::free.
        std::free(reinterpret_cast<char*>(t) - 4);
        return;
    }
    const std::uint32_t offset = t->chunk_offset();
    if (offset == 0) {
        std::free(t);
    } else {
        // The offset is the distance from the chunk's header to the node, so subtracting it finds
        // the header.
        release_chunk(reinterpret_cast<Chunk*>(reinterpret_cast<char*>(t) - offset));
    }
}
}  // namespace

// Expects a container whose count is zero and whose children destroy_tree has already detached.
// The destructor then meets Null values and does not descend into the tree.
void free_node(ContainerNode* n) noexcept {
    switch (n->kind) {
        case NodeKind::Array: static_cast<ArrayNode*>(n)->~ArrayNode(); break;
        case NodeKind::Object: static_cast<ObjectNode*>(n)->~ObjectNode(); break;
    }
    if (n->chunk_offset == 0) {
        std::free(n);
    } else {
        release_chunk(reinterpret_cast<Chunk*>(reinterpret_cast<char*>(n) - n->chunk_offset));
    }
}

namespace {
void check_text_size(std::size_t n) {
    // A limit of the text form's nodes, like the nesting depth: refused, never cut.
    if (n > TextNode::kMaxSize) throw ParseError("a text of 4 GiB or more");
}

// Room for a text node of `n` bytes: a long text is malloc'd alone, its size before the node.
TextNode* text_room(std::size_t n, NodeArena* arena) {
    // Checked before any size is computed or memory requested, so an oversized text fails with
    // ParseError and not with bad_alloc.
    check_text_size(n);
    const std::size_t lead = TextNode::lead(n);
    std::uint32_t offset;
    // The arena is withheld from a long text (lead not 0), because free_text passes such a block
    // straight to std::free.
    char* room = static_cast<char*>(node_storage(lead + sizeof(TextNode) + n, 4, lead != 0 ? nullptr : arena, offset));
    return new (room + lead) TextNode(n, offset);
}

TextNode* new_text(const char* s, std::size_t n, NodeArena* arena) {
    auto* node = text_room(n, arena);
    // An empty text may come with a null pointer, which memcpy does not accept even for zero
    // bytes.
    if (n != 0) std::memcpy(node->data(), s, n);
    Access::clear_read_past(node);
    return node;
}
}  // namespace

// Does not check the encoding; the public constructors do that through valid_text before they call
// this.
Value Access::string(const char* s, std::size_t n, NodeArena* arena) {
    return Value(new_text(s, n, arena), Value::Tag::String);
}

// An empty key has no node at all. Otherwise the Text points at the characters, and TextNode::of
// gets back from them to the node for counting.
Text Access::key(const char* s, std::size_t n, NodeArena* arena) {
    if (n == 0) return Text();
    return Text(new_text(s, n, arena)->data(), nullptr);
}

// Zeroes the kReadPast bytes behind the text, so a reader that loads whole blocks beyond the end
// sees defined bytes. Both the lone and the chunk allocation reserve room for this.
void Access::clear_read_past(TextNode* t) noexcept { std::memset(t->data() + t->size(), 0, kReadPast); }

// Unlike new_text, this writes neither the n bytes at `data` nor the tail behind them. The caller
// has to fill in the text before anything reads the value.
Value Access::string_room(std::size_t n, NodeArena* arena, char*& data) {
    auto* node = text_room(n, arena);
    data = node->data();
    return Value(node, Value::Tag::String);
}

// A big integer is a text node under another tag, which is why release and destroy_tree treat
// String and BigInt alike.
Value Access::big_integer(std::string_view digits) {
    Value v = string(digits.data(), digits.size());
    v.tag_ = Value::Tag::BigInt;
    return v;
}

Value Access::array(Value* first, Value* last, NodeArena* arena) {
    std::uint32_t offset;
    void* room = node_storage(sizeof(ArrayNode), 8, arena, offset, false);
    auto* node = new (room) ArrayNode(offset);
    // The result owns the node before `reserve` can throw, so a failure there frees the node
    // again. After the reserve, push_back does not need to reallocate.
    Value result(node, Value::Tag::Array);
    node->items.reserve(static_cast<std::size_t>(last - first));
    for (; first != last; ++first) node->items.push_back(std::move(*first));
    return result;
}

}  // namespace detail

using detail::free_node;

// ---- Text -----------------------------------------------------------------------------------

Text::Text(std::string_view text) {
    // Throws before a node is made, so a key built this way holds valid text.
    detail::require_valid_text(text);
    if (!text.empty()) *this = detail::Access::key(text.data(), text.size());
}

Text::Text(const char* text) {
    // Must come before the string_view is made, since measuring a null pointer is undefined.
    if (text == nullptr) throw TypeError("key", "must be a text, not a null pointer");
    *this = Text(std::string_view(text));
}

void Text::retain() const noexcept { ++TextNode::of(data_)->refs; }

// The node pointer is saved first, because reset() makes this Text let go of it before the count
// is lowered.
void Text::release() noexcept {
    TextNode* node = TextNode::of(data_);
    reset();
    if (--node->refs == 0) detail::free_text(node);
}

std::ostream& operator<<(std::ostream& out, const Text& text) { return out << text.view(); }

// ---- Value ----------------------------------------------------------------------------------

const char* kind_name(Kind kind) noexcept {
    switch (kind) {
        case Kind::Null: return "null";
        case Kind::Bool: return "a boolean";
        case Kind::Integer: return "an integer";
        case Kind::Double: return "a number";
        case Kind::String: return "a text";
        case Kind::Array: return "an array";
        case Kind::Object: return "an object";
    }
    return "a value";
}

namespace {
const char* non_null(const char* text) {
    if (text == nullptr) throw TypeError("text", "must be a text, not a null pointer");
    return text;
}
// Returns its argument so that the check fits into a constructor's initialiser list, ahead of the
// allocation.
std::string_view valid_text(std::string_view text) {
    detail::require_valid_text(text);
    return text;
}

// -?(0|[1-9][0-9]*), the integers of the text form.
bool is_integer_text(std::string_view s) noexcept {
    // A lone "-" leaves no digits and fails on the next line. A leading 0 must be the last
    // character: "0" and "-0" pass, "01" does not.
    std::size_t i = !s.empty() && s[0] == '-' ? 1 : 0;
    if (i == s.size()) return false;
    if (s[i] == '0') return i + 1 == s.size();
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
    }
    return true;
}
}  // namespace

Value::Value(const char* text) : Value(std::string_view(non_null(text))) {}
Value::Value(std::string_view text) : Value(Access::string(valid_text(text).data(), text.size())) {}
Value::Value(const std::string& text) : Value(std::string_view(text)) {}
Value::Value(Array items) : tag_(Tag::Array) {
    std::uint32_t offset;
    void* room = detail::node_storage(sizeof(ArrayNode), 8, nullptr, offset, false);
    // If node_storage throws above, the constructor has not finished and no destructor runs, so
    // the unset pointer is not released.
    u_.p = new (room) ArrayNode(offset, std::move(items));
}

Value Value::integer(std::string_view decimal) {
    if (!is_integer_text(decimal)) {
        // Quoted, other bytes as \xHH, so that any input makes a one-line message.
        std::string shown = "\"";
        for (const char c : decimal.substr(0, 40)) {
            const auto u = static_cast<unsigned char>(c);
            if (u >= 0x20 && u < 0x7F && c != '"' && c != '\\') {
                shown += c;
            } else {
                static const char* hex = "0123456789abcdef";
                shown += std::string("\\x") + hex[u >> 4] + hex[u & 15];
            }
        }
        // Input beyond 40 bytes is cut, which bounds the message: 41 digits show as the first 40
        // and "...".
        if (decimal.size() > 40) shown += "...";
        throw ParseError("not an integer: " + shown + "\" (an optional '-', then decimal digits without leading zeros)");
    }
    return Access::integer(decimal);
}

// Expects digits already in integer form, because whatever from_chars cannot take whole is stored
// unchecked as a BigInt. So 9223372036854775807 becomes an Int and 9223372036854775808 a BigInt,
// while "-0" becomes the Int 0.
Value Access::integer(std::string_view digits) {
    std::int64_t v = 0;
    const char* first = digits.data();
    const char* last = first + digits.size();
    auto [end, ec] = std::from_chars(first, last, v);
    if (ec == std::errc() && end == last) return Value(static_cast<long long>(v));
    return big_integer(digits);
}

Value Value::array(std::initializer_list<Value> items) { return Value(Array(items)); }

// Starts without room for members; the first set() of a key allocates room for four.
Value Value::object() {
    std::uint32_t offset;
    void* room = detail::node_storage(sizeof(ObjectNode), 8, nullptr, offset, false);
    return Value(new (room) ObjectNode(offset), Tag::Object);
}

Value Value::object(std::initializer_list<std::pair<std::string_view, Value>> members) {
    // The members lie in the node's own room, as those of an object read from text.
    Value v = Access::object_room(members.size());
    Object& o = v.as_object();
    // set() checks the keys' encoding and merges duplicates: a=1, b=2, a=3 gives a=3, b=2. The
    // room was sized for the whole list, so it does not grow here.
    for (const auto& [k, val] : members) o.set(k, val);
    return v;
}

// Shares the node instead of copying it: a change made to an array or object through one copy is
// seen through the other.
Value::Value(const Value& other) noexcept : tag_(other.tag_), u_(other.u_) {
    if (has_node()) ++u_.p->refs;
}

Value& Value::operator=(const Value& other) noexcept {
    if (this != &other) {
        if (other.has_node()) ++other.u_.p->refs;
        release();
        tag_ = other.tag_;
        u_ = other.u_;
    }
    return *this;
}


// Containers are freed without recursion, so that a very deep tree cannot exhaust the stack:
// the children of a dying node are detached first, and child containers that die with it wait
// on a work list instead of being destroyed from inside their parent's destructor.
void destroy_tree(Node* root) noexcept {
    std::vector<ContainerNode*> pending;
    auto* node = static_cast<ContainerNode*>(root);
    auto detach = [&pending](Value& child) {
        if (!child.has_node()) return;
        Node* c = child.u_.p;
        const bool text = child.tag_ == Value::Tag::String || child.tag_ == Value::Tag::BigInt;
        // Marks the child as empty, so that its parent's destructor does not release the same
        // reference a second time.
        child.tag_ = Value::Tag::Null;
        // Someone else still holds this child, so it and everything below it stay.
        if (--c->refs != 0) return;
        if (text) {
            detail::free_text(static_cast<TextNode*>(c));
        } else {
            pending.push_back(static_cast<ContainerNode*>(c));
        }
    };
    // The children's counts are fetched a few items ahead: they lie elsewhere in memory.
    constexpr std::size_t ahead = 8;
    auto fetch = [](const Value& v) {
        // The second argument asks for the cache line for writing, since detach is about to lower
        // the count there.
        if (v.has_node()) __builtin_prefetch(v.u_.p, 1);
    };
    for (;;) {
        if (node->kind == NodeKind::Array) {
            Array& items = static_cast<ArrayNode*>(node)->items;
            const std::size_t n = items.size();
            for (std::size_t i = 0; i < n; ++i) {
                if (i + ahead < n) fetch(items[i + ahead]);
                detach(items[i]);
            }
        } else if (node->kind == NodeKind::Object) {
            Object& members = static_cast<ObjectNode*>(node)->members;
            const auto first = members.begin();
            const std::size_t n = members.size();
            for (std::size_t i = 0; i < n; ++i) {
                if (i + ahead < n) fetch(first[static_cast<std::ptrdiff_t>(i + ahead)].value);
                detach(first[static_cast<std::ptrdiff_t>(i)].value);
            }
        }
        // Runs after the loop above, as the children live in this node or in memory it owns. Those
        // that died are already freed or waiting in `pending`.
        free_node(node);
        if (pending.empty()) return;
        node = pending.back();
        pending.pop_back();
    }
}

void Value::release() noexcept {
    if (!has_node()) return;
    Node* n = u_.p;
    const bool text = tag_ == Tag::String || tag_ == Tag::BigInt;
    // Cleared before the count drops, so this value no longer refers to the node while the tree is
    // being torn down.
    tag_ = Tag::Null;
    if (--n->refs != 0) return;
    if (text) {
        detail::free_text(static_cast<TextNode*>(n));
    } else {
        destroy_tree(n);
    }
}

Kind Value::kind() const noexcept {
    switch (tag_) {
        case Tag::Null: return Kind::Null;
        case Tag::False:
        case Tag::True: return Kind::Bool;
        case Tag::Int:
        // Both forms report the same kind, though as_int64 accepts an Int alone; integer_text
        // serves either.
        case Tag::BigInt: return Kind::Integer;
        case Tag::Double: return Kind::Double;
        case Tag::String: return Kind::String;
        case Tag::Array: return Kind::Array;
        case Tag::Object: return Kind::Object;
    }
    return Kind::Null;
}

bool Value::as_bool(const char* what) const {
    if (!is_bool()) wrong_kind(what, "a boolean", kind());
    return tag_ == Tag::True;
}

double Value::as_double(const char* what) const {
    if (!is_double()) wrong_kind(what, "a number", kind());
    return u_.d;
}

// The view points into the shared node, so it is valid just as long as some value still holds that
// node.
std::string_view Value::as_string(const char* what) const& {
    if (!is_string()) wrong_kind(what, "a text", kind());
    return static_cast<TextNode*>(u_.p)->view();
}

// Gives a mutable array even from a const value, and changes reach every value that shares the
// node. Call shallow_copy first to change one holder alone.
Array& Value::as_array(const char* what) const& {
    if (!is_array()) wrong_kind(what, "an array", kind());
    return static_cast<ArrayNode*>(u_.p)->items;
}

Object& Value::as_object(const char* what) const& {
    if (!is_object()) wrong_kind(what, "an object", kind());
    return static_cast<ObjectNode*>(u_.p)->members;
}

std::int64_t Value::as_int64(const char* what) const {
    if (tag_ == Tag::Int) return u_.i;
    // Access::integer makes a BigInt when the digits do not fit into 64 bits, hence the separate
    // message.
    if (tag_ == Tag::BigInt) throw TypeError(what, "is an integer beyond the 64-bit range");
    wrong_kind(what, "an integer", kind());
}

std::string Value::integer_text() const {
    if (tag_ == Tag::Int) return std::to_string(u_.i);
    if (tag_ == Tag::BigInt) return std::string(static_cast<TextNode*>(u_.p)->view());
    wrong_kind("value", "an integer", kind());
}

// Compares identity, not content: two texts with equal characters in different nodes are not the
// same.
bool Value::same(const Value& other) const noexcept {
    if (tag_ != other.tag_) return false;
    if (has_node()) return u_.p == other.u_.p;
    if (tag_ == Tag::Int) return u_.i == other.u_.i;
    // Bytes are compared, not numbers, so a NaN is the same as its own copy while 0.0 and -0.0
    // differ.
    if (tag_ == Tag::Double) return std::memcmp(&u_.d, &other.u_.d, sizeof(double)) == 0;
    return true;
}

// A container gets a new node whose children are still shared with the original; other values just
// share their node.
Value Value::shallow_copy() const {
    if (is_array()) return Value(as_array());
    if (is_object()) {
        return Access::object_copy(as_object());
    }
    return *this;
}

// Iterative, like destroy_tree: each container copy is filled from a work list.
Value Value::deep_copy() const {
    if (!is_container()) return *this;
    Value root = shallow_copy();
    // Holds containers that are already copied but whose children still belong to the source. Each
    // entry shares its node with the copy, so replacing children through it fills in the result.
    std::vector<Value> pending{root};
    while (!pending.empty()) {
        Value v = std::move(pending.back());
        pending.pop_back();
        auto copy_child = [&pending](Value& child) {
            if (!child.is_container()) return;
            // Replaces the shared child by its own copy, then queues it for the same treatment. A
            // container reached by two paths ends up as two separate copies.
            child = child.shallow_copy();
            pending.push_back(child);
        };
        if (v.is_array()) {
            for (Value& c : v.as_array()) copy_child(c);
        } else {
            for (auto& m : v.as_object()) copy_child(m.value);
        }
    }
    return root;
}

// ---- Object ---------------------------------------------------------------------------

namespace {
constexpr std::size_t kIndexThreshold = 8;

std::size_t hash_key(std::string_view key) noexcept { return std::hash<std::string_view>{}(key); }

// Room for `n` members of their own.
Object::Member* member_room(std::size_t n) {
    // capacity_ keeps this count in 32 bits together with the kBorrowed flag, so the count must
    // stay clear of the flag.
    if (n >= 0x80000000u) throw std::length_error("an object of 2^31 members or more");
    auto* p = static_cast<Object::Member*>(std::malloc(n * sizeof(Object::Member)));
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
}  // namespace

Object::Object(const Object& other) {
    // Returns before member_room, because malloc(0) may give a null pointer and that would be
    // reported as lack of memory.
    if (other.size_ == 0) return;
    members_ = member_room(other.size_);
    capacity_ = other.size_;
    for (const Member& m : other) new (members_ + size_++) Member(m);
}

// May throw: members that lie in their node's room cannot be handed over by pointer and need a new
// allocation.
Object::Object(Object&& other) { Access::take(*this, other); }

Object& Object::operator=(const Object& other) {
    if (this != &other) {
        // Copied first: `other` may live in a value that only this object holds.
        Object copy(other);
        Access::clear(*this);
        Access::take(*this, copy);
    }
    return *this;
}

Object& Object::operator=(Object&& other) {
    if (this != &other) {
        // Any allocation happens here, before the clear, so a failure leaves this object's members
        // as they were.
        Object taken(std::move(other));
        Access::clear(*this);
        Access::take(*this, taken);
    }
    return *this;
}

Object::~Object() { Access::clear(*this); }

void Access::clear(Object& o) noexcept {
    for (std::uint32_t i = 0; i < o.size_; ++i) o.members_[i].~Member();
    // Borrowed room is part of the ObjectNode's own block and goes with it; passing it to
    // std::free would be an error.
    if ((o.capacity_ & Object::kBorrowed) == 0) std::free(o.members_);
    drop_index(o);
    o.members_ = nullptr;
    o.size_ = 0;
    o.capacity_ = 0;
}

// Takes over the members of `other`, which is left empty: its own room is taken as it is, the
// room of its node is left behind (the members move out of it).
void Access::take(Object& to, Object& other) {
    // `to` must be empty on entry, since its fields are overwritten without being released. The
    // index moves along, as the positions it holds do not change.
    if ((other.capacity_ & Object::kBorrowed) == 0) {
        to.members_ = other.members_;
        to.size_ = other.size_;
        to.capacity_ = other.capacity_;
        to.index_ = other.index_;
        other.members_ = nullptr;
        other.size_ = 0;
        other.capacity_ = 0;
        other.index_ = nullptr;
        return;
    }
    if (other.size_ != 0) {
        to.members_ = member_room(other.size_);
        to.capacity_ = other.size_;
        for (Object::Member& m : other) new (to.members_ + to.size_++) Object::Member(std::move(m));
    }
    clear(other);
}

// `n` must be at least size_. Members keep their positions, so an existing index stays valid, but
// pointers from find() do not.
void Access::grow(Object& o, std::size_t n) {
    Object::Member* room = member_room(n);
    for (std::uint32_t i = 0; i < o.size_; ++i) {
        new (room + i) Object::Member(std::move(o.members_[i]));
        o.members_[i].~Member();
    }
    if ((o.capacity_ & Object::kBorrowed) == 0) std::free(o.members_);
    o.members_ = room;
    // Stored without kBorrowed, which marks the new room as the object's own to free.
    o.capacity_ = static_cast<std::uint32_t>(n);
}

void Object::reserve(std::size_t n) {
    // The flag is masked off, as it would otherwise make a borrowed capacity look far larger than
    // it is.
    if (n > (capacity_ & ~kBorrowed)) Access::grow(*this, n);
}

void Access::drop_index(const Object& o) noexcept {
    std::free(o.index_);
    o.index_ = nullptr;
}

// Returns size_ when the key is absent. The first lookup in an object of more than eight members
// writes index_ even though the method is const, so two threads must not make that lookup at once.
std::size_t Object::position(std::string_view key) const noexcept {
    const std::size_t n = size_;
    if (n > kIndexThreshold) {
        if (index_ == nullptr) build_index();
        if (index_ != nullptr) return indexed_position(key);
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (members_[i].key == key) return i;
    }
    return n;
}

std::size_t Object::indexed_position(std::string_view key) const noexcept {
    const std::size_t n = size_;
    // index_[0] is the number of slots, a power of two; the slots follow it. With 16 slots a hash
    // of 35 starts at 35 & 15 = 3 and moves on by one until the key or an empty slot turns up.
    const std::uint32_t* slots = index_ + 1;
    const std::size_t mask = index_[0] - 1;
    for (std::size_t slot = hash_key(key) & mask;; slot = (slot + 1) & mask) {
        const std::uint32_t e = slots[slot];
        // A slot holds the position plus one, so 0 means empty. The search ends here for a missing
        // key, which needs at least one slot to be empty.
        if (e == 0) return n;
        if (members_[e - 1].key == key) return e - 1;
    }
}

// Without memory for an index the object is searched member by member instead.
void Object::build_index() const {
    Access::drop_index(*this);
    std::size_t cap = 16;
    while (cap < static_cast<std::size_t>(size_) * 2) cap *= 2;
    // calloc's zeros are the empty slots. Nine members need 18 slots and get 32, plus the leading
    // count.
    index_ = static_cast<std::uint32_t*>(std::calloc(cap + 1, sizeof(std::uint32_t)));
    if (index_ == nullptr) return;
    index_[0] = static_cast<std::uint32_t>(cap);
    for (std::size_t i = 0; i < size_; ++i) index_insert(i);
}

// The member must already be in place and its key not yet in the index, as no comparison is made
// here.
void Object::index_insert(std::size_t pos) const {
    std::uint32_t* slots = index_ + 1;
    const std::size_t mask = index_[0] - 1;
    std::size_t slot = hash_key(members_[pos].key) & mask;
    while (slots[slot] != 0) slot = (slot + 1) & mask;
    slots[slot] = static_cast<std::uint32_t>(pos + 1);
}

// The pointer leads into the member room, so a later set() that grows the object, or an erase(),
// makes it stale.
Value* Object::find(std::string_view key) noexcept {
    const std::size_t p = position(key);
    return p == size_ ? nullptr : &members_[p].value;
}

const Value* Object::find(std::string_view key) const noexcept {
    const std::size_t p = position(key);
    return p == size_ ? nullptr : &members_[p].value;
}

Value& Object::at(std::string_view key) {
    if (Value* v = find(key)) return *v;
    throw KeyError(std::string(key));
}

const Value& Object::at(std::string_view key) const {
    if (const Value* v = find(key)) return *v;
    throw KeyError(std::string(key));
}

void Object::set(std::string_view key, Value value) {
    const std::size_t p = position(key);
    if (p != size_) {
        members_[p].value = std::move(value);
        return;
    }
    // Made before the object is touched: a key that is not valid text throws here and changes
    // nothing.
    Text made(key);
    if (size_ == (capacity_ & ~kBorrowed)) Access::grow(*this, size_ < 2 ? 4 : static_cast<std::size_t>(size_) * 2);
    new (members_ + size_) Member{std::move(made), std::move(value)};
    ++size_;
    if (index_ != nullptr) {
        // Keeps the index at most half full: with 32 slots, the 17th member triggers a rebuild
        // with 64.
        if (static_cast<std::size_t>(size_) * 2 > index_[0]) {
            build_index();
        } else {
            index_insert(size_ - 1);
        }
    }
}

bool Object::erase(std::string_view key) {
    const std::size_t p = position(key);
    if (p == size_) return false;
    // Shifting the later members down preserves their order, at a cost that grows with their
    // number.
    for (std::size_t i = p + 1; i < size_; ++i) members_[i - 1] = std::move(members_[i]);
    members_[--size_].~Member();
    // The positions after the erased member have changed, so the index is discarded; the next
    // lookup rebuilds it if the object is still large enough.
    Access::drop_index(*this);
    return true;
}

Value Access::object_room(std::size_t n, NodeArena* arena) {
    if (n >= 0x80000000u) throw std::length_error("an object of 2^31 members or more");
    std::uint32_t offset;
    // One block holds the node and, right behind it, room for n members. With n = 0 the object is
    // left without room.
    void* room = node_storage(sizeof(ObjectNode) + n * sizeof(Object::Member), 8, arena, offset, false);
    auto* node = new (room) ObjectNode(offset);
    if (n != 0) {
        node->members.members_ = reinterpret_cast<Object::Member*>(node + 1);
        node->members.capacity_ = static_cast<std::uint32_t>(n) | Object::kBorrowed;
    }
    return Value(node, Value::Tag::Object);
}

Value Access::object_copy(const Object& from) {
    Value v = object_room(from.size());
    Object& to = members(v);
    // Needs no lookup or growth: the keys of `from` are already unique and the room fits them
    // exactly.
    for (const Object::Member& m : from) new (to.members_ + to.size_++) Object::Member(m);
    return v;
}

// Builds the index as it goes, so that reading an object with many members stays linear.
Value Access::object(Object::Member* first, Object::Member* last, NodeArena* arena) {
    const auto n = static_cast<std::size_t>(last - first);
    Value result = object_room(n, arena);
    Object& o = members(result);
    if (n > kIndexThreshold) {
        std::size_t cap = 16;
        while (cap < n * 2) cap *= 2;
        // Sized for all n members up front, so it does not have to be rebuilt during the loop.
        o.index_ = static_cast<std::uint32_t*>(std::calloc(cap + 1, sizeof(std::uint32_t)));
        if (o.index_ == nullptr) throw std::bad_alloc();
        o.index_[0] = static_cast<std::uint32_t>(cap);
    }
    for (; first != last; ++first) {
        // Without an index there are at most eight members, so position() scans them and does not
        // build one.
        const std::size_t p = o.index_ == nullptr ? o.position(first->key) : o.indexed_position(first->key);
        if (p != o.size_) {
            // A repeated key keeps its first place and takes the latest value, just as with set().
            o.members_[p].value = std::move(first->value);
            continue;
        }
        new (o.members_ + o.size_) Object::Member(std::move(*first));
        ++o.size_;
        if (o.index_ != nullptr) o.index_insert(o.size_ - 1);
    }
    return result;
}

}  // namespace json
OLVEX_END_NAMESPACE
