/*
 * Tells how a cell differs between two notebook versions, or merely whether it does. Parents'
 * names are erased from the stored cells first, so a name on one side alone cannot show up as a
 * difference. With debug logging on, the whole difference is taken and logged before outputs are
 * dropped; otherwise outputs are skipped while comparing, and an earlier look at the pair can make
 * the comparison needless.
 */
#include "cell_changed.hpp"

#include "log.hpp"

OLVEX_BEGIN_NAMESPACE

using json::Value;

namespace {

// Takes "name" out of every parent entry of both cells, for good.
void drop_parent_names(const Cell& cell0, const Cell& cell1) {
    const Value parents0 = cell0.parents();
    const Value parents1 = cell1.parents();
    for (const Value* parents : {&parents0, &parents1}) {
        for (const Value& parent : parents->as_array("parents")) parent.as_object("parent").erase("name");
    }
}

// The same for the merge's views, through their stored entries (no handle to count).
void drop_parent_names(const MergeCell& cell0, const MergeCell& cell1) {
    // Both lists are fetched before anything is erased, so an error from cell1's list leaves cell0
    // as it was.
    const json::Array* parents0 = cell0.parent_items();
    const json::Array* parents1 = cell1.parent_items();
    for (const json::Array* parents : {parents0, parents1}) {
        if (parents == nullptr) continue;
        for (const Value& parent : *parents) parent.as_object("parent").erase("name");
    }
}

CellDifference logged_difference(const Cell& cell0, const Cell& cell1) {
    CellDifference diff = CellDifference::between(cell0.data(), cell1.data());
    diff.erase("execution_count");
    log::debug_with([&] { return diff.to_text(); });
    return diff;
}

}  // namespace

CellDifference _cell_changed(const Cell& cell0, const Cell& cell1) {
    drop_parent_names(cell0, cell1);
    return logged_difference(cell0, cell1);
}

CellDifference _cell_changed_apart_from_outputs(const MergeCell& cell0, const MergeCell& cell1) {
    return _cell_changed_apart_from_outputs(cell0, cell1, Likeness::Unknown);
}

void drop_parent_names(const MergeCell& cell) {
    if (const json::Array* parents = cell.parent_items()) {
        for (const Value& parent : *parents) parent.as_object("parent").erase("name");
    }
}

CellDifference _cell_changed_apart_from_outputs(const MergeCell& cell0, const MergeCell& cell1, Likeness look,
                                                bool names_gone, bool names_same) {
    // names_gone speaks only for cells whose look is known, so with Unknown the names are erased
    // regardless.
    if (!names_gone || look == Likeness::Unknown) drop_parent_names(cell0, cell1);
    if (log::debug_enabled()) {
        CellDifference diff = logged_difference(cell0, cell1);
        diff.erase("outputs");
        return diff;
    }
    // Alike does not cover the canvas name: a cell that was only renamed falls through to the
    // comparison.
    if (look == Likeness::Alike && (names_same || same_canvas_name(cell0, cell1))) return CellDifference::none();
    return CellDifference::between(cell0.data(), cell1.data(), {"execution_count", "outputs"});
}

bool changed_apart_from_outputs(const MergeCell& cell0, const MergeCell& cell1, Likeness look, bool names_gone,
                                bool names_same) {
    if (look == Likeness::Unknown || log::debug_enabled()) {
        // Debug logging takes this way even when the look would settle the answer, so that the
        // difference is logged.
        return !_cell_changed_apart_from_outputs(cell0, cell1, look, names_gone, names_same).empty();
    }
    if (!names_gone) drop_parent_names(cell0, cell1);
    return look == Likeness::Different || !(names_same || same_canvas_name(cell0, cell1));
}

OLVEX_END_NAMESPACE
