// The cell diff: code cells matched by canvas id, marked removed, added, modified or
// unchanged, with their previous source and their added, removed and kept parents.
#include <string>

#include "diff_steps.hpp"
#include "olvex/cell.hpp"
#include "olvex/errors.hpp"

OLVEX_BEGIN_NAMESPACE

using json::Key;
using json::Value;

namespace {

using CellMap = OrderedMap<Key, Cell, Key::Hash>;
using ParentMap = OrderedMap<Key, Value, Key::Hash>;  // parent id -> parent name

// Code cells of `document` by canvas id, in array order; a repeated id keeps its first
// position and takes the later cell.
CellMap cell_map(const Value& document) {
    CellMap cells;
    const Value* list = document.as_object().find("cells");
    if (list == nullptr) return cells;
    for (const Value& element : list->as_array("cells")) {
        const json::Object& cell = element.as_object("cell");
        const Value& cell_type = cell.at("cell_type");
        if (!cell_type.is_string() || cell_type.as_string() != "code") continue;
        const Value& id = cell.at("metadata").as_object("metadata").at("canvas").as_object("canvas").at("id");
        Key key(id, "id");
        cells.assign(key, Cell(element));
    }
    return cells;
}

// Parent id -> name, in list order; a repeated id keeps its first position and the later name.
ParentMap parent_map(const Value& parents) {
    ParentMap map;
    for (const Value& entry : parents.as_array("parents")) {
        const json::Object& parent = entry.as_object("parent");
        const Value& id = parent.at("id");
        const Value& name = parent.at("name");
        map.assign(Key(id, "id"), name);
    }
    return map;
}

Value parent_entry(const Key& id, const Value& name) { return Value::object({{"id", id.value()}, {"name", name}}); }

DiffCell removed_cell(const Cell& prev_cell) {
    DiffCell cell(prev_cell.data().shallow_copy());
    cell.set_status(Value(DiffCell::REMOVED));
    cell.set_prev_source(cell.source());
    cell.set_source(Value::array());
    cell.set_removed_parents(cell.parents());
    cell.set_parents(Value::array());
    return cell;
}

DiffCell added_cell(const Cell& current_cell) {
    DiffCell cell(current_cell.data().shallow_copy());
    cell.set_status(Value(DiffCell::ADDED));
    cell.set_prev_source(Value::array());
    cell.set_added_parents(cell.parents());
    cell.set_parents(Value::array());
    return cell;
}

DiffCell cell_in_both(const Cell& prev_cell, const Cell& current_cell) {
    DiffCell cell(current_cell.data().shallow_copy());
    cell.set_prev_source(prev_cell.source());
    if (_cell_modified(cell)) cell.set_status(Value(DiffCell::MODIFIED));

    const ParentMap current_parents = parent_map(current_cell.parents());
    const ParentMap prev_parents = parent_map(prev_cell.parents());
    Value added = Value::array(), removed = Value::array(), kept = Value::array();
    for (const auto& [id, name] : current_parents) {
        (prev_parents.contains(id) ? kept : added).as_array().push_back(parent_entry(id, name));
    }
    for (const auto& [id, name] : prev_parents) {
        if (!current_parents.contains(id)) removed.as_array().push_back(parent_entry(id, name));
    }
    cell.set_added_parents(std::move(added));
    cell.set_removed_parents(std::move(removed));
    cell.set_parents(std::move(kept));
    return cell;
}

}  // namespace

DiffCellMap diff_cells(const Value& prev, const Value& current) {
    const CellMap current_cells = cell_map(current);
    const CellMap prev_cells = cell_map(prev);
    DiffCellMap result;
    for (const auto& [id, cell] : prev_cells) {
        if (!current_cells.contains(id)) result.assign(id, removed_cell(cell));
    }
    for (const auto& [id, cell] : current_cells) {
        if (!prev_cells.contains(id)) result.assign(id, added_cell(cell));
    }
    for (const auto& [id, cell] : current_cells) {
        if (const Cell* prev_cell = prev_cells.find(id)) result.assign(id, cell_in_both(*prev_cell, cell));
    }
    return result;
}

OLVEX_END_NAMESPACE
