/*
 * Turns a notebook document into views keyed by cell id, and the merged views back into a
 * document. Both map builders share one loop, which hands each view its canvas address. The views
 * work on the document's own cell objects, so a change made through a view shows in that document.
 */
#include "merge_state.hpp"

#include <type_traits>

#include "olvex/errors.hpp"

OLVEX_BEGIN_NAMESPACE

using json::Value;

namespace {

template <typename Map>
Map cells_read(const Value& document, std::string_view file_type, bool* names_are_texts) {
    Map cells;
    bool texts = true;
    const json::Array& items = document.as_object("notebook").at("cells").as_array("cells");
    if constexpr (std::is_same_v<Map, CellTable>) cells.reserve(items.size());
    for (const Value& cell : items) {
        MergeCell view(cell, file_type);
        const Value& metadata = view.data().as_object().at("metadata");
        const Value& canvas = metadata.as_object("metadata").at("canvas");
        const json::Object& members = canvas.as_object("canvas");
        std::string id(members.at("id").as_string("id"));
        // One name of another kind settles the answer for the whole document, even if a later cell
        // with the same id then replaces that cell in the map.
        if (const Value* name = members.find("name")) texts = texts && (name->is_null() || name->is_string());
        view.know_canvas(members);
        cells.assign(id, std::move(view));
    }
    // Reached only when each cell was read; after an error the caller's flag keeps its old value.
    if (names_are_texts != nullptr) *names_are_texts = texts;
    return cells;
}

}  // namespace

CellMap build_cell_map(const Value& document, std::string_view file_type, bool* names_are_texts) {
    return cells_read<CellMap>(document, file_type, names_are_texts);
}

CellTable build_cell_table(const Value& document, std::string_view file_type, bool* names_are_texts) {
    return cells_read<CellTable>(document, file_type, names_are_texts);
}

void rebuild_comp_names(MergeState& state) {
    state.comp_names_made = true;
    state.comp_names = NameSnapshot();
    state.comp_names.reserve(state.merged_cells.size());
    for (const auto& [id, view] : state.merged_cells) {
        const auto name = view.name();
        // Conflict marks are part of the key, so "<<< load" and "load" are separate entries.
        if (name && !name->empty()) state.comp_names.assign(*name, id);
    }
}

MergeCell incoming_copy(const MergeCell& cell) {
    return MergeCell(cell.data().shallow_copy(), MergeCell::INCOMING);
}

Value assemble_merged(MergeState& state) {
    Value merged = state.current.shallow_copy();
    json::Object& top = merged.as_object("notebook");

    Value cells = Value::array();
    json::Array& items = cells.as_array();
    items.reserve(state.merged_cells.size());
    for (const auto& entry : state.merged_cells) items.push_back(entry.second.data());
    top.set("cells", std::move(cells));

    Value parameters = Value::array();
    for (const auto& entry : state.merged_parameters) parameters.as_array().push_back(entry.second);
    // The copy is one level deep, so this canvas is also the one in state.current, whose
    // parameters change too; merge_parameters must have read them before. With no merged
    // parameters the list becomes empty.
    top.at("metadata").as_object("metadata").at("canvas").as_object("canvas").set("parameters", std::move(parameters));
    return merged;
}

OLVEX_END_NAMESPACE
