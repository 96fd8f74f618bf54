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

// The names of a document's cells by canvas id, for parent entries that carry only an "id" (the
// merge keeps only that). Built on first use; every cell with a canvas id counts, whatever its
// type, a later cell with the same id replacing an earlier one; a cell without a name (or with
// a null one) has the empty name.
class CellNames {
public:
    explicit CellNames(const Value& document) : document_(document) {}

    Value name_of(const Value& id) {
        if (!built_) build();
        if (id.is_container()) return Value("");
        const Value* name = names_.find(Key(id, "id"));
        return name != nullptr ? *name : Value("");
    }

private:
    static const json::Object* object_member(const json::Object& o, const char* key) {
        const Value* v = o.find(key);
        return v != nullptr && v->is_object() ? &v->as_object() : nullptr;
    }

    void build() {
        built_ = true;
        const Value* list = document_.as_object().find("cells");
        if (list == nullptr || !list->is_array()) return;
        for (const Value& element : list->as_array()) {
            if (!element.is_object()) continue;
            const json::Object* metadata = object_member(element.as_object(), "metadata");
            const json::Object* canvas = metadata ? object_member(*metadata, "canvas") : nullptr;
            const Value* id = canvas ? canvas->find("id") : nullptr;
            if (id == nullptr || id->is_container()) continue;
            const Value* name = canvas->find("name");
            names_.assign(Key(*id, "id"), name != nullptr && !name->is_null() ? *name : Value(""));
        }
    }

    const Value& document_;
    bool built_ = false;
    ParentMap names_;
};

// Parent id -> name, in list order; a repeated id keeps its first position and the later name.
// An entry without "name" takes the name of the cell it points at.
ParentMap parent_map(const Value& parents, CellNames& names) {
    ParentMap map;
    for (const Value& entry : parents.as_array("parents")) {
        const json::Object& parent = entry.as_object("parent");
        const Value& id = parent.at("id");
        const Value* name = parent.find("name");
        map.assign(Key(id, "id"), name != nullptr ? *name : names.name_of(id));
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

DiffCell cell_in_both(const Cell& prev_cell, const Cell& current_cell, CellNames& prev_names, CellNames& current_names) {
    DiffCell cell(current_cell.data().shallow_copy());
    cell.set_prev_source(prev_cell.source());
    if (_cell_modified(cell)) cell.set_status(Value(DiffCell::MODIFIED));

    const ParentMap current_parents = parent_map(current_cell.parents(), current_names);
    const ParentMap prev_parents = parent_map(prev_cell.parents(), prev_names);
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
    CellNames prev_names(prev), current_names(current);
    for (const auto& [id, cell] : current_cells) {
        if (const Cell* prev_cell = prev_cells.find(id)) {
            result.assign(id, cell_in_both(*prev_cell, cell, prev_names, current_names));
        }
    }
    return result;
}

OLVEX_END_NAMESPACE
