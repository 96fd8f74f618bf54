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

enum class Kind : std::uint8_t { Null, Bool, Integer, Double, String, Array, Object };

/// The name of a kind in messages ("null", "boolean", "integer", "number", "text", ...).
OLVEX_API const char* kind_name(Kind kind) noexcept;

class Value;
class Object;
using Array = std::vector<Value>;

namespace detail {
struct Node;
struct Access;
}

class OLVEX_API Value {
public:
    Value() noexcept : tag_(Tag::Null) { u_.p = nullptr; }
    Value(std::nullptr_t) noexcept : Value() {}
    Value(bool b) noexcept : tag_(b ? Tag::True : Tag::False) { u_.p = nullptr; }
    Value(int i) noexcept : Value(static_cast<std::int64_t>(i)) {}
    Value(long i) noexcept : tag_(Tag::Int) { u_.i = static_cast<std::int64_t>(i); }
    Value(long long i) noexcept : tag_(Tag::Int) { u_.i = static_cast<std::int64_t>(i); }
    Value(double d) noexcept : tag_(Tag::Double) { u_.d = d; }
    /// A text; olvex::EncodingError unless it is UTF-8 by the rule above (a null pointer is a
    /// TypeError).
    Value(const char* text);
    Value(std::string_view text);
    Value(const std::string& text);
    Value(Array items);

    /// An integer given by its decimal digits (an optional '-' then digits, no leading
    /// zeros; "-0" is 0): kept exactly, whatever its size. Anything else is an
    /// olvex::ParseError.
    static Value integer(std::string_view decimal);
    static Value array(std::initializer_list<Value> items = {});
    static Value object();
    /// An object from key/value pairs; a repeated key replaces the earlier value in place.
    static Value object(std::initializer_list<std::pair<std::string_view, Value>> members);

    Value(const Value& other) noexcept;
    Value(Value&& other) noexcept : tag_(other.tag_), u_(other.u_) { other.tag_ = Tag::Null; }
    Value& operator=(const Value& other) noexcept;
    Value& operator=(Value&& other) noexcept {
        if (this != &other) {
            if (has_node()) release();
            tag_ = other.tag_;
            u_ = other.u_;
            other.tag_ = Tag::Null;
        }
        return *this;
    }
    ~Value() {
        if (has_node()) release();
    }

    Kind kind() const noexcept;
    bool is_null() const noexcept { return tag_ == Tag::Null; }
    bool is_bool() const noexcept { return tag_ == Tag::True || tag_ == Tag::False; }
    bool is_integer() const noexcept { return tag_ == Tag::Int || tag_ == Tag::BigInt; }
    bool is_double() const noexcept { return tag_ == Tag::Double; }
    bool is_number() const noexcept { return is_integer() || is_double(); }
    bool is_string() const noexcept { return tag_ == Tag::String; }
    bool is_array() const noexcept { return tag_ == Tag::Array; }
    bool is_object() const noexcept { return tag_ == Tag::Object; }
    bool is_container() const noexcept { return is_array() || is_object(); }

    // Accessors. Each checks the kind and throws olvex::TypeError naming `what` otherwise.
    // The container accessors give mutable access from a const handle: the handle is const,
    // the shared container is not.
    //
    // They are not available on a temporary handle: the reference would outlive a container
    // that nothing else holds (as in `for (auto& x : cell.source().as_array())` when the source
    // is a new empty array). Bind the value to a name first.
    bool as_bool(const char* what = "value") const;
    double as_double(const char* what = "value") const;
    /// The characters of a text, good as long as some handle holds the text.
    std::string_view as_string(const char* what = "value") const&;
    Array& as_array(const char* what = "value") const&;
    Object& as_object(const char* what = "value") const&;
    std::string_view as_string(const char* what = "value") const&& = delete;
    /// The same as as_string().
    std::string_view as_string_view(const char* what = "value") const& { return as_string(what); }
    std::string_view as_string_view(const char* what = "value") const&& = delete;
    Array& as_array(const char* what = "value") const&& = delete;
    Object& as_object(const char* what = "value") const&& = delete;

    /// True for an integer within the 64-bit range.
    bool fits_int64() const noexcept { return tag_ == Tag::Int; }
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
class OLVEX_API Object {
public:
    struct Member {
        Text key;
        Value value;
    };
    using iterator = std::vector<Member>::iterator;
    using const_iterator = std::vector<Member>::const_iterator;

    Object() = default;
    Object(const Object& other) : members_(other.members_) {}
    Object& operator=(const Object& other);
    Object(Object&&) noexcept = default;
    Object& operator=(Object&&) noexcept = default;

    std::size_t size() const noexcept { return members_.size(); }
    bool empty() const noexcept { return members_.empty(); }
    iterator begin() noexcept { return members_.begin(); }
    iterator end() noexcept { return members_.end(); }
    const_iterator begin() const noexcept { return members_.begin(); }
    const_iterator end() const noexcept { return members_.end(); }

    /// The value under `key`, or nullptr. Like the references from at(), the pointer is only
    /// good until the next set() or erase() on this object, which may move the members.
    Value* find(std::string_view key) noexcept;
    const Value* find(std::string_view key) const noexcept;
    bool contains(std::string_view key) const noexcept { return find(key) != nullptr; }
    /// The value under `key`; throws olvex::KeyError naming the key when it is absent.
    Value& at(std::string_view key);
    const Value& at(std::string_view key) const;
    /// Sets `key` to `value`: replaced in place when present, appended otherwise. A new key
    /// must be UTF-8 as a text (olvex::EncodingError).
    void set(std::string_view key, Value value);
    /// Removes `key`; returns whether it was present. Later members keep their order.
    bool erase(std::string_view key);
    void reserve(std::size_t n) { members_.reserve(n); }

private:
    std::size_t position(std::string_view key) const noexcept;  // size() when absent
    std::size_t indexed_position(std::string_view key) const noexcept;  // through index_
    void build_index() const;
    void index_insert(std::size_t pos) const;

    friend struct detail::Access;

    std::vector<Member> members_;
    mutable std::vector<std::uint32_t> index_;  // open addressing: 0 empty, else position + 1
};

}  // namespace json
OLVEX_END_NAMESPACE
