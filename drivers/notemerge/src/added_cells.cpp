// Cells that the incoming version added go to the end; one that bears the name of a named
// cell of the result (as comp_names saw it before the first added cell) is marked, and so is
// that cell.
#include "merge_record.hpp"
#include "olvex/errors.hpp"
#include "olvex/notemerge/merge_state.hpp"
#include "same_change.hpp"
#include "view_at.hpp"

namespace olvex {

void merge_added_cells(MergeState& state) {
    for (const auto& [cell_id, incoming_view] : state.incoming_cells) {
        if (state.base_cells.contains(cell_id)) continue;
        if (const MergeCell* current_view = state.current_cells.find(cell_id)) {
            // Both branches added the same cell: it is there already.
            if (same_cell(*current_view, incoming_view)) continue;
            throw AssertionError("cell id '" + cell_id + "' was added on both branches, differently");
        }
        const auto incoming_comp_name = incoming_view.name();
        const std::string* twin = incoming_comp_name ? state.comp_names.find(*incoming_comp_name) : nullptr;
        state.merged_cells.assign(cell_id, incoming_copy(incoming_view));
        if (twin == nullptr) {
            state.result.taken.push_back(cell_ref(cell_id, incoming_view));
            continue;
        }
        Conflict clash = cell_conflict(ConflictKind::NameClash, cell_id, unmarked_name(incoming_view), Side::Incoming, true);
        clash.other_cell_id = *twin;
        view_at(state.merged_cells, *twin).add_conflict_mark();
        view_at(state.merged_cells, cell_id).add_conflict_mark();
        state.result.conflicts.push_back(std::move(clash));
    }
}

}  // namespace olvex
