// Cells that the current version removed stay removed, unless the incoming branch changed
// them: then the incoming version comes back at the end, marked as the incoming side.
#include "cell_changed.hpp"
#include "merge_state.hpp"
#include "view_at.hpp"

OLVEX_BEGIN_NAMESPACE

void merge_removed_cells(MergeState& state) {
    for (const auto& [cell_id, base_view] : state.base_cells) {
        if (state.current_cells.contains(cell_id)) continue;
        const MergeCell* incoming_view = state.incoming_cells.find(cell_id);
        if (incoming_view == nullptr) continue;  // both branches removed it
        // The whole difference counts here, outputs included.
        if (_cell_changed(base_view, *incoming_view).empty()) continue;
        state.merged_cells.assign(cell_id, incoming_copy(*incoming_view));
        view_at(state.merged_cells, cell_id).add_conflict_mark();
    }
}

OLVEX_END_NAMESPACE
