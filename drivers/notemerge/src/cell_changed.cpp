/*
 * Compares two versions of a cell after stripping the names from their parents; the stripping has
 * to come first, because the comparison then reads the cells' data in its changed state.
 */
#include "cell_changed.hpp"

#include "log.hpp"

OLVEX_BEGIN_NAMESPACE

using json::Value;

CellDifference _cell_changed(const Cell& cell0, const Cell& cell1) {
    const Value parents0 = cell0.parents();
    const Value parents1 = cell1.parents();
    for (const Value* parents : {&parents0, &parents1}) {
        for (const Value& parent : parents->as_array("parents")) parent.as_object("parent").erase("name");
    }

    CellDifference diff = CellDifference::between(cell0.data(), cell1.data());
    diff.erase("execution_count");
    log::debug_with([&] { return diff.to_text(); });
    return diff;
}

OLVEX_END_NAMESPACE
