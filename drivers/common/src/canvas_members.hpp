// How a cell's canvas members are read and written, given the canvas object: shared by Cell
// and by the merge's cell view, which finds the canvas object once and keeps it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "olvex/errors.hpp"
#include "olvex/json/value.hpp"

OLVEX_BEGIN_NAMESPACE
namespace canvas_members {

/// The member `key` of `o`; none when absent or null.
inline const json::Value* present(const json::Object& o, std::string_view key) {
    const json::Value* v = o.find(key);
    return v == nullptr || v->is_null() ? nullptr : v;
}

/// `v` itself when it is an array; TypeError naming `what` otherwise.
inline json::Value checked_array(json::Value v, const char* what) {
    if (!v.is_array()) throw TypeError(what, std::string("must be an array, not ") + json::kind_name(v.kind()));
    return v;
}

/// The items of a list member without a handle of their own: none when absent or null,
/// TypeError (as list() gives it) when no array.
inline const json::Array* list_items(const json::Object& o, const char* key) {
    const json::Value* v = present(o, key);
    if (v == nullptr) return nullptr;
    if (!v->is_array()) throw TypeError(key, std::string("must be an array, not ") + json::kind_name(v->kind()));
    return &v->as_array();
}

/// A list member: the stored array itself, a new empty one when absent, TypeError otherwise.
inline json::Value list(const json::Object& o, const char* key) {
    const json::Value* v = present(o, key);
    return v == nullptr ? json::Value::array() : checked_array(*v, key);
}

/// A text member as a string; none when absent or null, TypeError when no text.
inline std::optional<std::string> text(const json::Object& o, const char* key) {
    const json::Value* v = present(o, key);
    if (v == nullptr) return std::nullopt;
    return std::string(v->as_string_view(key));
}

/// Appends `comment` to the stored comments, creating the array when there is none.
inline void add_comment(json::Object& o, json::Value comment) {
    const json::Value* v = present(o, "comments");
    if (v == nullptr) {
        o.set("comments", json::Value::array({std::move(comment)}));
        return;
    }
    v->as_array("comments").push_back(std::move(comment));
}

}  // namespace canvas_members
OLVEX_END_NAMESPACE
