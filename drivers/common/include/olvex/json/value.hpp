// json::Value: a JSON value with reference semantics, the data type of both engines.
//
// Ownership rule. A Value is a handle. Null, true/false, integers that fit in 64 bits and
// doubles live inside the handle. Texts, larger integers, arrays and objects live in a
// reference-counted node that every copy of the handle shares: copying a Value never copies
// the node, and a change made to an array or object through one handle is seen through all
// of them (as with Python's lists and dicts). Texts and numbers are never changed in place.
// A container lives as long as some handle refers to it. deep_copy() makes an independent
// tree; shallow_copy() makes a "one-level copy" (a new container holding the same member
// handles). Reference counts are not atomic: a tree belongs to one thread at a time.
//
// Every value can be written as JSON: the factories check what they are given. A text must be
// UTF-8 (olvex::EncodingError otherwise); it may also hold a lone UTF-16 surrogate, which a \u
// escape can express, in its three-byte generalised form (U+D800 as "\xED\xA0\x80"), as the
// reader stores it, so that it is written back as the same escape. A high surrogate directly
// followed by a low one is refused: the pair would read back as one character, so a character
// beyond U+FFFF must be given in its four-byte form. Object keys follow the same rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "olvex/export.h"
#include "olvex/json/text.hpp"

OLVEX_BEGIN_NAMESPACE
namespace json {

/// The kinds of JSON value: an Integer is kept exactly at any size; a Double is any other number.
enum class Kind : std::uint8_t { Null, Bool, Integer, Double, String, Array, Object };

/// The name of a kind in messages ("null", "boolean", "integer", "number", "text", ...).
OLVEX_API const char* kind_name(Kind kind) noexcept;

class Value;
class Object;
/// The items of a JSON array, in order.
using Array = std::vector<Value>;

namespace detail {
struct Node;
struct Access;
}

/// A JSON value: null, a boolean, an integer of any size, a double, a text, an array or an
/// object. A Value is a handle: copies of it share its text, big integer, array or object, so
/// a change made to an array or object through one handle is seen through all (as with
/// Python's lists and dicts); deep_copy() makes a tree of its own. Reference counts are not
/// atomic: a tree belongs to one thread at a time.
class OLVEX_API Value {
public:
    /// Null.
    Value() noexcept : tag_(Tag::Null) { u_.p = nullptr; }
    /// Null.
    Value(std::nullptr_t) noexcept : Value() {}
    /// true or false.
    Value(bool b) noexcept : tag_(b ? Tag::True : Tag::False) { u_.p = nullptr; }
    /// An integer.
    Value(int i) noexcept : Value(static_cast<std::int64_t>(i)) {}
    /// An integer.
    Value(long i) noexcept : tag_(Tag::Int) { u_.i = static_cast<std::int64_t>(i); }
    /// An integer.
    Value(long long i) noexcept : tag_(Tag::Int) { u_.i = static_cast<std::int64_t>(i); }
    /// A number that is not an integer (NaN and the infinities included).
    Value(double d) noexcept : tag_(Tag::Double) { u_.d = d; }
    /// A text; olvex::EncodingError unless it is UTF-8, where a lone surrogate may stand in
    /// the three-byte form that the reader gives it (a null pointer is a TypeError).
    Value(const char* text);
    /// A text, from its UTF-8 (see Value(const char*)).
    Value(std::string_view text);
    /// A text, from its UTF-8 (see Value(const char*)).
    Value(const std::string& text);
    /// An array of `items`.
    Value(Array items);

    /// An integer given by its decimal digits (an optional '-' then digits, no leading
    /// zeros; "-0" is 0): kept exactly, whatever its size. Anything else is an
    /// olvex::ParseError.
    static Value integer(std::string_view decimal);
    /// A new array of `items`.
    static Value array(std::initializer_list<Value> items = {});
    /// A new empty object.
    static Value object();
    /// An object from key/value pairs; a repeated key replaces the earlier value in place.
    static Value object(std::initializer_list<std::pair<std::string_view, Value>> members);

    /// A handle to the same value (the same node: nothing is copied).
    Value(const Value& other) noexcept;
    /// Takes over `other`'s value; `other` is null afterwards.
    Value(Value&& other) noexcept : tag_(other.tag_), u_(other.u_) { other.tag_ = Tag::Null; }
    /// Refers to `other`'s value (the same node: nothing is copied).
    Value& operator=(const Value& other) noexcept;
    /// Takes over `other`'s value; `other` is null afterwards.
    Value& operator=(Value&& other) noexcept {
        if (this != &other) {
            if (has_node()) release();
            tag_ = other.tag_;
            u_ = other.u_;
            other.tag_ = Tag::Null;
        }
        return *this;
    }
    /// Lets go of the value; a node goes when its last handle does.
    ~Value() {
        if (has_node()) release();
    }

    /// The kind of the value.
    Kind kind() const noexcept;
    bool is_null() const noexcept { return tag_ == Tag::Null; }                         ///< Whether it is null.
    bool is_bool() const noexcept { return tag_ == Tag::True || tag_ == Tag::False; }    ///< Whether it is true or false.
    bool is_integer() const noexcept { return tag_ == Tag::Int || tag_ == Tag::BigInt; } ///< Whether it is an integer.
    bool is_double() const noexcept { return tag_ == Tag::Double; }                      ///< Whether it is a double.
    bool is_number() const noexcept { return is_integer() || is_double(); }              ///< An integer or a double.
    bool is_string() const noexcept { return tag_ == Tag::String; }                      ///< Whether it is a text.
    bool is_array() const noexcept { return tag_ == Tag::Array; }                        ///< Whether it is an array.
    bool is_object() const noexcept { return tag_ == Tag::Object; }                      ///< Whether it is an object.
    bool is_container() const noexcept { return is_array() || is_object(); }             ///< An array or an object.

    // Accessors. Each checks the kind and throws olvex::TypeError naming `what` otherwise.
    // The container accessors give mutable access from a const handle: the handle is const,
    // the shared container is not.
    //
    // They are not available on a temporary handle: the reference would outlive a container
    // that nothing else holds (as in `for (auto& x : cell.source().as_array())` when the source
    // is a new empty array). Bind the value to a name first.
    /// The boolean; olvex::TypeError naming `what` for another kind.
    bool as_bool(const char* what = "value") const;
    /// The double; olvex::TypeError naming `what` for another kind, integers too (see as_int64()).
    double as_double(const char* what = "value") const;
    /// The characters of a text, good as long as some handle holds the text; olvex::TypeError
    /// naming `what` for another kind.
    std::string_view as_string(const char* what = "value") const&;
    /// The items of the array itself; olvex::TypeError naming `what` for another kind. Not on
    /// a temporary handle, whose array may be gone when the reference is used.
    Array& as_array(const char* what = "value") const&;
    /// The members of the object itself; olvex::TypeError naming `what` for another kind. Not
    /// on a temporary handle, whose object may be gone when the reference is used.
    Object& as_object(const char* what = "value") const&;
    std::string_view as_string(const char* what = "value") const&& = delete;
    /// The same as as_string().
    std::string_view as_string_view(const char* what = "value") const& { return as_string(what); }
    std::string_view as_string_view(const char* what = "value") const&& = delete;
    Array& as_array(const char* what = "value") const&& = delete;
    Object& as_object(const char* what = "value") const&& = delete;

    /// True for an integer within the 64-bit range.
    bool fits_int64() const noexcept { return tag_ == Tag::Int; }
    /// The integer, when fits_int64(); olvex::TypeError naming `what` otherwise.
    std::int64_t as_int64(const char* what = "value") const;
    /// The decimal digits of an integer, exactly.
    std::string integer_text() const;

    /// Whether both handles refer to the same node (or hold the same inline scalar bits).
    bool same(const Value& other) const noexcept;
    /// One-level copy: a new array or object whose items are the same handles. Scalars and
    /// texts are returned as they are.
    Value shallow_copy() const;
    /// A copy that shares no container with this value.
    Value deep_copy() const;

    /// JSON equality: objects by keys and values in any order, arrays item by item, numbers
    /// by exact numeric value (integer against double included), NaN equal to NaN, booleans
    /// and null only equal to themselves.
    friend OLVEX_API bool operator==(const Value& a, const Value& b);
    /// Not JSON-equal.
    friend bool operator!=(const Value& a, const Value& b) { return !(a == b); }

private:
    enum class Tag : std::uint8_t { Null, False, True, Int, Double, BigInt, String, Array, Object };
    explicit Value(detail::Node* node, Tag tag) noexcept : tag_(tag) { u_.p = node; }
    bool has_node() const noexcept { return tag_ >= Tag::BigInt; }
    void release() noexcept;

    Tag tag_;
    union {
        std::int64_t i;
        double d;
        detail::Node* p;
    } u_;

    friend struct detail::Node;
    friend struct detail::Access;
    friend void destroy_tree(detail::Node*) noexcept;
    friend class Object;
};

/// The members of a JSON object, in insertion order. Setting a key that is present replaces
/// its value at its position; lookups are constant time on average (an index is kept once an
/// object grows past a few members), so building an object is linear in its size.
///
/// An object read from JSON keeps its members in the room of its node, right after it; the
/// first set() that needs more room moves them to an allocation of their own.
class OLVEX_API Object {
public:
    /// One member: its key and its value.
    struct Member {
        Text key;     ///< the key, UTF-8
        Value value;  ///< the value
    };
    /// Iterator over the members, in order.
    using iterator = Member*;
    using const_iterator = const Member*;  ///< Iterator over the members, read only.

    /// No members.
    Object() noexcept = default;
    /// The same member handles, in the same order (a one-level copy).
    Object(const Object& other);
    /// The same member handles as `other`, in the same order (a one-level copy).
    Object& operator=(const Object& other);
    /// Takes over `other`'s members (moved to room of their own when they lay in the room of
    /// `other`'s node); `other` is empty afterwards.
    Object(Object&& other);
    /// Takes over `other`'s members, as the move constructor does.
    Object& operator=(Object&& other);
    ~Object();

    std::size_t size() const noexcept { return size_; }                          ///< The number of members.
    bool empty() const noexcept { return size_ == 0; }                           ///< Whether there are none.
    iterator begin() noexcept { return members_; }                               ///< The first member.
    iterator end() noexcept { return members_ + size_; }                         ///< Past the last member.
    const_iterator begin() const noexcept { return members_; }                   ///< The first member.
    const_iterator end() const noexcept { return members_ + size_; }             ///< Past the last member.

    /// The value under `key`, or nullptr. Like the references from at(), the pointer is only
    /// good until the next set() or erase() on this object, which may move the members.
    Value* find(std::string_view key) noexcept;
    const Value* find(std::string_view key) const noexcept;  ///< @copydoc find(std::string_view)
    /// Whether `key` is present.
    bool contains(std::string_view key) const noexcept { return find(key) != nullptr; }
    /// The value under `key`; throws olvex::KeyError naming the key when it is absent.
    Value& at(std::string_view key);
    const Value& at(std::string_view key) const;  ///< @copydoc at(std::string_view)
    /// Sets `key` to `value`: replaced in place when present, appended otherwise. A new key
    /// must be UTF-8 as a text (olvex::EncodingError).
    void set(std::string_view key, Value value);
    /// Removes `key`; returns whether it was present. Later members keep their order.
    bool erase(std::string_view key);
    /// Room for `n` members without moving them again.
    void reserve(std::size_t n);

private:
    static constexpr std::uint32_t kBorrowed = 0x80000000u;  // in capacity_: the room is the node's

    std::size_t position(std::string_view key) const noexcept;  // size() when absent
    std::size_t indexed_position(std::string_view key) const noexcept;  // through index_
    void build_index() const;
    void index_insert(std::size_t pos) const;

    friend struct detail::Access;
    friend void destroy_tree(detail::Node*) noexcept;

    Member* members_ = nullptr;
    std::uint32_t size_ = 0;
    std::uint32_t capacity_ = 0;  // members that fit in members_; kBorrowed set: not ours to free
    // Open addressing: index_[0] the number of slots, then the slots (0 empty, else position + 1).
    mutable std::uint32_t* index_ = nullptr;
};

}  // namespace json
OLVEX_END_NAMESPACE
