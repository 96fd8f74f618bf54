// Cells that the incoming version added go to the end; one that bears the name of a named
// cell of the result (as comp_names saw it before the first added cell) is marked, and so is
// that cell.
#include "olvex/errors.hpp"
#include "merge_state.hpp"
#include "view_at.hpp"

OLVEX_BEGIN_NAMESPACE

void merge_added_cells(MergeState& state) {
    for (const auto& [cell_id, incoming_view] : state.incoming_cells) {
        if (state.base_cells.contains(cell_id)) continue;
        if (state.current_cells.contains(cell_id)) {
            throw AssertionError("cell id '" + cell_id + "' was added on both branches");
        }
        const auto incoming_comp_name = incoming_view.name();
        const std::string* twin = incoming_comp_name ? state.comp_names.find(*incoming_comp_name) : nullptr;
        state.merged_cells.assign(cell_id, incoming_copy(incoming_view));
        if (twin != nullptr) {
            view_at(state.merged_cells, *twin).add_conflict_mark();
            view_at(state.merged_cells, cell_id).add_conflict_mark();
        }
    }
}

OLVEX_END_NAMESPACE
