/*
 * Reads cells and parameters out of parsed notebook JSON without relying on its shape. The small
 * helpers turn a missing or oddly typed member into null or an empty string, and the lookups chain
 * them, so damage at one level simply reads as not found. ConflictNames indexes the cell names of
 * the versions by canvas id once and then answers for each conflict from that index.
 */
#include "notebook_lookup.hpp"

#include <string_view>

namespace olvex::front {

namespace {

const json::Value* member(const json::Value& v, std::string_view key) {
    return v.is_object() ? v.as_object().find(key) : nullptr;
}

const json::Value* canvas_member(const json::Value& cell, std::string_view key) {
    const json::Value* metadata = member(cell, "metadata");
    const json::Value* canvas = metadata ? member(*metadata, "canvas") : nullptr;
    return canvas ? member(*canvas, key) : nullptr;
}

std::string text_of(const json::Value* v) {
    return v != nullptr && v->is_string() ? std::string(v->as_string_view()) : std::string();
}

const json::Array* cells_of(const json::Value& doc) {
    const json::Value* cells = member(doc, "cells");
    return cells != nullptr && cells->is_array() ? &cells->as_array() : nullptr;
}

}  // namespace

std::optional<json::Value> find_cell(const json::Value& doc, const std::string& id, const std::string& name) {
    const json::Array* cells = cells_of(doc);
    if (cells == nullptr) return std::nullopt;
    for (const json::Value& c : *cells) {
        // The id is tried on the whole list before the name, so a later cell with the right id
        // wins over an earlier one with the right name. An empty id is skipped because text_of
        // also gives an empty string for a cell without one.
        if (!id.empty() && text_of(canvas_member(c, "id")) == id) return c;
    }
    if (name.empty()) return std::nullopt;
    for (const json::Value& c : *cells) {
        if (text_of(canvas_member(c, "name")) == name) return c;
    }
    return std::nullopt;
}

const json::Value* find_parameter(const json::Value& doc, const std::string& name) {
    const json::Value* metadata = member(doc, "metadata");
    const json::Value* canvas = metadata ? member(*metadata, "canvas") : nullptr;
    const json::Value* parameters = canvas ? member(*canvas, "parameters") : nullptr;
    if (parameters == nullptr || !parameters->is_array()) return nullptr;
    const json::Value* found = nullptr;
    for (const json::Value& p : parameters->as_array()) {
        // There is no break, so a later parameter of the same name replaces the earlier one. The
        // pointer leads into `doc` and is good only while `doc` lives unchanged.
        if (text_of(member(p, "name")) == name) found = &p;
    }
    return found;
}

ConflictNames::ConflictNames(const std::array<json::Value, 3>& versions) {
    for (const json::Value& doc : versions) {
        const json::Array* cells = cells_of(doc);
        if (cells == nullptr) continue;
        for (const json::Value& c : *cells) {
            std::string name = text_of(canvas_member(c, "name"));
            // A cell renamed on one side gets an entry per version under its id, so the old and
            // the new name both lead to it.
            if (!name.empty()) names_by_id_.emplace(text_of(canvas_member(c, "id")), std::move(name));
        }
    }
}

std::vector<std::string> ConflictNames::of(const olvex::Conflict& c) const {
    std::vector<std::string> out = {c.name, c.other_name, c.cell_id, c.other_cell_id};
    const auto [first, last] = names_by_id_.equal_range(c.cell_id);
    for (auto it = first; it != last; ++it) out.push_back(it->second);
    std::erase(out, std::string());
    return out;
}

}  // namespace olvex::front
