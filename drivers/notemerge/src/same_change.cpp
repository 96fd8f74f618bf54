/*
 * Compares two versions of a cell by their top-level members and, where these differ, once more on
 * deep copies stripped of parent names.
 */
#include "same_change.hpp"

#include <string_view>

OLVEX_BEGIN_NAMESPACE

using json::Value;

namespace {

bool counts(std::string_view key) { return key != "outputs" && key != "execution_count"; }

// The erase reaches into the data of the cell passed in, hence the deep copies in same_cell.
void drop_parent_names(const Value& cell) {
    const Value parents = Cell(cell).parents();
    for (const Value& parent : parents.as_array("parents")) parent.as_object("parent").erase("name");
}

}  // namespace

bool equal_apart_from_outputs(const Value& cell0, const Value& cell1) {
    const json::Object& a = cell0.as_object("cell");
    const json::Object& b = cell1.as_object("cell");
    std::size_t members = 0;
    for (const json::Object::Member& m : a) {
        if (!counts(m.key)) continue;
        ++members;
        const Value* other = b.find(m.key);
        if (other == nullptr || *other != m.value) return false;
    }
    // Counting down over b finds members that a lacks: 2 counted in a and 3 in b wrap the unsigned
    // count to its maximum, which is not 0.
    for (const json::Object::Member& m : b) members -= counts(m.key) ? 1 : 0;
    return members == 0;
}

bool same_cell(const Cell& cell0, const Cell& cell1) {
    if (equal_apart_from_outputs(cell0.data(), cell1.data())) return true;
    // Parent names differ, or something else does: compare copies without them.
    const Value a = cell0.data().deep_copy(), b = cell1.data().deep_copy();
    drop_parent_names(a);
    drop_parent_names(b);
    return equal_apart_from_outputs(a, b);
}

OLVEX_END_NAMESPACE
