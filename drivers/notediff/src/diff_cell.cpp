/*
 * Reads and writes the diff members that a cell carries in its canvas. Construction marks the cell
 * unchanged, and the cell diff then overwrites that where it finds a difference. Getters supply a
 * default for an absent member, while setters check the value before storing it.
 */
#include "diff_cell.hpp"

#include "view_members.hpp"

OLVEX_BEGIN_NAMESPACE

using json::Value;
using namespace notediff_detail;

DiffCell::DiffCell(Value cell) : Cell(std::move(cell)) { set_status(Value(UNCHANGED)); }

Value DiffCell::status() const { return text_member(canvas(), "diff_status").value_or(Value(UNCHANGED)); }

void DiffCell::set_status(Value value) {
    Value checked = checked_status<DiffCell>(std::move(value));
    canvas().set("diff_status", std::move(checked));
}

// Only an absent member becomes an empty array; a stored null comes back as null, which
// _cell_modified rejects with a TypeError.
Value DiffCell::prev_source() const { return array_member(canvas(), "prev_source").value_or(Value::array()); }

void DiffCell::set_prev_source(Value value) {
    Value checked = checked_array(std::move(value));
    canvas().set("prev_source", std::move(checked));
}

Value DiffCell::removed_parents() const {
    return array_member(canvas(), "removed_parents").value_or(Value::array());
}

void DiffCell::set_removed_parents(Value value) {
    Value checked = checked_array(std::move(value));
    canvas().set("removed_parents", std::move(checked));
}

Value DiffCell::added_parents() const { return array_member(canvas(), "added_parents").value_or(Value::array()); }

void DiffCell::set_added_parents(Value value) {
    Value checked = checked_array(std::move(value));
    canvas().set("added_parents", std::move(checked));
}

OLVEX_END_NAMESPACE
