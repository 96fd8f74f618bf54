#include "cell_changed.hpp"

#include "log.hpp"

OLVEX_BEGIN_NAMESPACE

using json::Value;

namespace {

// Takes "name" out of every parent entry of both cells, for good.
template <typename View>
void drop_parent_names(const View& cell0, const View& cell1) {
    const Value parents0 = cell0.parents();
    const Value parents1 = cell1.parents();
    for (const Value* parents : {&parents0, &parents1}) {
        for (const Value& parent : parents->as_array("parents")) parent.as_object("parent").erase("name");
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
    drop_parent_names(cell0, cell1);
    if (log::debug_enabled()) {
        CellDifference diff = logged_difference(cell0, cell1);
        diff.erase("outputs");
        return diff;
    }
    return CellDifference::between(cell0.data(), cell1.data(), {"execution_count", "outputs"});
}

OLVEX_END_NAMESPACE
