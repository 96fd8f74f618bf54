// What the two diff views share: reading a member of an expected kind (null passes as null),
// checking a setter's argument, and the four diff statuses.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "olvex/errors.hpp"
#include "olvex/json/value.hpp"

OLVEX_BEGIN_NAMESPACE
namespace notediff_detail {

inline std::string kind_problem(const char* wanted, const json::Value& v) {
    return std::string("must be ") + wanted + ", not " + json::kind_name(v.kind());
}

/// The member `key` of `object` when present: a text or null, TypeError naming `key` otherwise.
inline std::optional<json::Value> text_member(const json::Object& object, const char* key) {
    const json::Value* v = object.find(key);
    if (v == nullptr) return std::nullopt;
    if (!v->is_string() && !v->is_null()) throw TypeError(key, kind_problem("a text or null", *v));
    return *v;
}

/// The member `key` of `object` when present: an array or null, TypeError naming `key` otherwise.
inline std::optional<json::Value> array_member(const json::Object& object, const char* key) {
    const json::Value* v = object.find(key);
    if (v == nullptr) return std::nullopt;
    if (!v->is_array() && !v->is_null()) throw TypeError(key, kind_problem("an array or null", *v));
    return *v;
}

/// A setter's argument that must be a text.
inline json::Value checked_text(json::Value value) {
    if (!value.is_string()) throw TypeError("value", kind_problem("a text", value));
    return value;
}

/// A setter's argument that must be an array.
inline json::Value checked_array(json::Value value) {
    if (!value.is_array()) throw TypeError("value", kind_problem("an array", value));
    return value;
}

/// A status setter's argument: a text equal to one of the four statuses (AssertionError).
template <typename View>
json::Value checked_status(json::Value value) {
    checked_text(value);
    const std::string_view s = value.as_string();
    if (s != View::UNCHANGED && s != View::ADDED && s != View::REMOVED && s != View::MODIFIED) {
        throw AssertionError();
    }
    return value;
}

}  // namespace notediff_detail
OLVEX_END_NAMESPACE
