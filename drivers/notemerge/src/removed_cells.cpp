// Cells that the current version removed stay removed, unless the incoming branch changed
// them: then the incoming version comes back at the end, marked as the incoming side.
#include "merge_record.hpp"
#include "olvex/notemerge/cell_changed.hpp"
#include "olvex/notemerge/merge_state.hpp"
#include "view_at.hpp"

namespace olvex {

void merge_removed_cells(MergeState& state) {
    for (const auto& [cell_id, base_view] : state.base_cells) {
        if (state.current_cells.contains(cell_id)) continue;
        const MergeCell* incoming_view = state.incoming_cells.find(cell_id);
        if (incoming_view == nullptr) continue;  // both branches removed it
        // The whole difference counts here, outputs included.
        if (_cell_changed(base_view, *incoming_view).empty()) continue;
        state.merged_cells.assign(cell_id, incoming_copy(*incoming_view));
        MergeCell& back = view_at(state.merged_cells, cell_id);
        const std::string name = unmarked_name(back);
        back.add_conflict_mark();
        state.result.conflicts.push_back(
            cell_conflict(ConflictKind::RemovedChanged, cell_id, name, Side::Incoming, !name.empty()));
    }
}

}  // namespace olvex
