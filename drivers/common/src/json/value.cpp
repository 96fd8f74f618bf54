#include "olvex/json/value.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "olvex/errors.hpp"

namespace olvex::json {

namespace detail {

// Nodes carry their kind themselves, so that freeing needs no virtual call.
enum class NodeKind : std::uint8_t { Text, Array, Object };

struct Node {
    explicit Node(NodeKind k) : kind(k) {}
    std::uint32_t refs = 1;
    NodeKind kind;
};

struct TextNode : Node {
    explicit TextNode(std::string t) : Node(NodeKind::Text), text(std::move(t)) {}
    std::string text;  // a string's UTF-8, or a big integer's decimal digits
};

struct ArrayNode : Node {
    explicit ArrayNode(Array a = {}) : Node(NodeKind::Array), items(std::move(a)) {}
    Array items;
};

struct ObjectNode : Node {
    ObjectNode() : Node(NodeKind::Object) {}
    Object members;
};

}  // namespace detail

using detail::ArrayNode;
using detail::Node;
using detail::NodeKind;
using detail::ObjectNode;
using detail::TextNode;

namespace {

void delete_node(Node* n) noexcept {
    switch (n->kind) {
        case NodeKind::Text: delete static_cast<TextNode*>(n); break;
        case NodeKind::Array: delete static_cast<ArrayNode*>(n); break;
        case NodeKind::Object: delete static_cast<ObjectNode*>(n); break;
    }
}

[[noreturn]] void wrong_kind(const char* what, const char* wanted, Kind got) {
    throw TypeError(what, std::string("must be ") + wanted + ", not " + kind_name(got));
}

}  // namespace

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

Value::Value(const char* text) : Value(std::string(text)) {}
Value::Value(std::string_view text) : Value(std::string(text)) {}
Value::Value(std::string text) : tag_(Tag::String) { u_.p = new TextNode(std::move(text)); }
Value::Value(Array items) : tag_(Tag::Array) { u_.p = new ArrayNode(std::move(items)); }

Value Value::integer(std::string_view decimal) {
    std::int64_t v = 0;
    const char* first = decimal.data();
    const char* last = first + decimal.size();
    auto [end, ec] = std::from_chars(first, last, v);
    if (ec == std::errc() && end == last) {
        Value r;
        r.tag_ = Tag::Int;
        r.u_.i = v;
        return r;
    }
    return Value(new TextNode(std::string(decimal)), Tag::BigInt);
}

Value Value::array(std::initializer_list<Value> items) { return Value(Array(items)); }

Value Value::object() { return Value(new ObjectNode(), Tag::Object); }

Value Value::object(std::initializer_list<std::pair<std::string_view, Value>> members) {
    Value v = object();
    Object& o = v.as_object();
    for (const auto& [k, val] : members) o.set(k, val);
    return v;
}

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

Value& Value::operator=(Value&& other) noexcept {
    if (this != &other) {
        release();
        tag_ = other.tag_;
        u_ = other.u_;
        other.tag_ = Tag::Null;
    }
    return *this;
}

Value::~Value() { release(); }

// Containers are freed without recursion, so that a very deep tree cannot exhaust the stack:
// the children of a dying node are detached first, and child containers that die with it wait
// on a work list instead of being destroyed from inside their parent's destructor.
void destroy_tree(Node* root) noexcept {
    std::vector<Node*> pending;
    Node* node = root;
    auto detach = [&pending](Value& child) {
        if (!child.has_node()) return;
        Node* c = child.u_.p;
        child.tag_ = Value::Tag::Null;
        if (--c->refs != 0) return;
        if (c->kind == NodeKind::Text) {
            delete_node(c);
        } else {
            pending.push_back(c);
        }
    };
    for (;;) {
        if (node->kind == NodeKind::Array) {
            for (Value& v : static_cast<ArrayNode*>(node)->items) detach(v);
        } else if (node->kind == NodeKind::Object) {
            for (auto& m : static_cast<ObjectNode*>(node)->members) detach(m.value);
        }
        delete_node(node);
        if (pending.empty()) return;
        node = pending.back();
        pending.pop_back();
    }
}

void Value::release() noexcept {
    if (!has_node()) return;
    Node* n = u_.p;
    tag_ = Tag::Null;
    if (--n->refs != 0) return;
    if (n->kind == NodeKind::Text) {
        delete_node(n);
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

const std::string& Value::as_string(const char* what) const& {
    if (!is_string()) wrong_kind(what, "a text", kind());
    return static_cast<TextNode*>(u_.p)->text;
}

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
    if (tag_ == Tag::BigInt) throw TypeError(what, "is an integer beyond the 64-bit range");
    wrong_kind(what, "an integer", kind());
}

std::string Value::integer_text() const {
    if (tag_ == Tag::Int) return std::to_string(u_.i);
    if (tag_ == Tag::BigInt) return static_cast<TextNode*>(u_.p)->text;
    wrong_kind("value", "an integer", kind());
}

bool Value::same(const Value& other) const noexcept {
    if (tag_ != other.tag_) return false;
    if (has_node()) return u_.p == other.u_.p;
    if (tag_ == Tag::Int) return u_.i == other.u_.i;
    if (tag_ == Tag::Double) return std::memcmp(&u_.d, &other.u_.d, sizeof(double)) == 0;
    return true;
}

Value Value::shallow_copy() const {
    if (is_array()) return Value(as_array());
    if (is_object()) {
        Value v = object();
        v.as_object() = as_object();
        return v;
    }
    return *this;
}

// Iterative, like destroy_tree: each container copy is filled from a work list.
Value Value::deep_copy() const {
    if (!is_container()) return *this;
    Value root = shallow_copy();
    std::vector<Value> pending{root};
    while (!pending.empty()) {
        Value v = std::move(pending.back());
        pending.pop_back();
        auto copy_child = [&pending](Value& child) {
            if (!child.is_container()) return;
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
}  // namespace

Object& Object::operator=(const Object& other) {
    if (this != &other) {
        members_ = other.members_;
        index_.clear();
    }
    return *this;
}

std::size_t Object::position(std::string_view key) const noexcept {
    const std::size_t n = members_.size();
    if (n <= kIndexThreshold) {
        for (std::size_t i = 0; i < n; ++i) {
            if (members_[i].key == key) return i;
        }
        return n;
    }
    if (index_.empty()) build_index();
    const std::size_t mask = index_.size() - 1;
    for (std::size_t slot = hash_key(key) & mask;; slot = (slot + 1) & mask) {
        const std::uint32_t e = index_[slot];
        if (e == 0) return n;
        if (members_[e - 1].key == key) return e - 1;
    }
}

void Object::build_index() const {
    std::size_t cap = 16;
    while (cap < members_.size() * 2) cap *= 2;
    index_.assign(cap, 0);
    for (std::size_t i = 0; i < members_.size(); ++i) index_insert(i);
}

void Object::index_insert(std::size_t pos) const {
    const std::size_t mask = index_.size() - 1;
    std::size_t slot = hash_key(members_[pos].key) & mask;
    while (index_[slot] != 0) slot = (slot + 1) & mask;
    index_[slot] = static_cast<std::uint32_t>(pos + 1);
}

Value* Object::find(std::string_view key) noexcept {
    const std::size_t p = position(key);
    return p == members_.size() ? nullptr : &members_[p].value;
}

const Value* Object::find(std::string_view key) const noexcept {
    const std::size_t p = position(key);
    return p == members_.size() ? nullptr : &members_[p].value;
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
    if (p != members_.size()) {
        members_[p].value = std::move(value);
        return;
    }
    members_.push_back(Member{std::string(key), std::move(value)});
    if (!index_.empty()) {
        if (members_.size() * 2 > index_.size()) {
            build_index();
        } else {
            index_insert(members_.size() - 1);
        }
    }
}

bool Object::erase(std::string_view key) {
    const std::size_t p = position(key);
    if (p == members_.size()) return false;
    members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(p));
    index_.clear();
    return true;
}

}  // namespace olvex::json
