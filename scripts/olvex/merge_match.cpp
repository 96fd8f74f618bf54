/*
 * Compares two notebooks member by member with JSON equality, except in the "cells" arrays. There
 * the cells are paired by position, and a pair whose merged cell has a canvas id in the fresh set
 * is compared with the ids removed from both sides.
 */
#include "merge_match.hpp"

#include <optional>

namespace olvex::front {

namespace {

const json::Value* member(const json::Value& v, std::string_view key) {
    return v.is_object() ? v.as_object().find(key) : nullptr;
}

std::optional<std::string> canvas_id(const json::Value& cell) {
    const json::Value* metadata = member(cell, "metadata");
    const json::Value* canvas = metadata ? member(*metadata, "canvas") : nullptr;
    const json::Value* id = canvas ? member(*canvas, "id") : nullptr;
    if (id == nullptr || !id->is_string()) return std::nullopt;
    return std::string(id->as_string_view());
}

// A copy of a cell without its two ids.
json::Value without_ids(const json::Value& cell) {
    // The ids are erased from a deep copy, so the notebook under comparison keeps its own.
    json::Value copy = cell.deep_copy();
    if (!copy.is_object()) return copy;
    copy.as_object().erase("id");
    if (json::Value* metadata = copy.as_object().find("metadata"); metadata && metadata->is_object()) {
        if (json::Value* canvas = metadata->as_object().find("canvas"); canvas && canvas->is_object()) {
            canvas->as_object().erase("id");
        }
    }
    return copy;
}

}  // namespace

bool same_but_fresh_ids(const json::Value& file, const json::Value& merged, const std::set<std::string>& fresh) {
    if (!file.is_object() || !merged.is_object()) return file == merged;
    const json::Object& f = file.as_object();
    const json::Object& m = merged.as_object();
    // With equal sizes, looking up the keys of `merged` is enough: an extra key in `file` would
    // have to take the place of one that is then not found.
    if (f.size() != m.size()) return false;
    for (const json::Object::Member& member : m) {
        const json::Value* other = f.find(member.key);
        if (other == nullptr) return false;
        if (member.key != "cells" || !member.value.is_array() || !other->is_array()) {
            if (*other != member.value) return false;
            continue;
        }
        const json::Array& fc = other->as_array();
        const json::Array& mc = member.value.as_array();
        if (fc.size() != mc.size()) return false;
        for (std::size_t i = 0; i < mc.size(); ++i) {
            // The id is read from the merged cell, since `fresh` holds ids of that merge. With
            // fresh = {"x"}, a merged cell with canvas id "x" matches a file cell with id "y" if
            // all else agrees; a merged cell with id "z" must match exactly, ids included.
            const std::optional<std::string> id = canvas_id(mc[i]);
            const bool split_off = id && fresh.contains(*id);
            if (split_off ? without_ids(fc[i]) != without_ids(mc[i]) : fc[i] != mc[i]) return false;
        }
    }
    return true;
}

}  // namespace olvex::front
