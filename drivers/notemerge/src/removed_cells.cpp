// Cells that the current version removed stay removed, unless the incoming branch changed
// them: then the incoming version comes back at the end, marked as the incoming side, or as
// the conflict policy decides (gone for the current side, back unmarked for the incoming).
#include "merge_record.hpp"
#include "cell_changed.hpp"
#include "merge_state.hpp"
#include "policy.hpp"
#include "view_at.hpp"

OLVEX_BEGIN_NAMESPACE

void merge_removed_cells(MergeState& state) {
    for (const auto& [id, base_view] : state.base_cells) {
        if (state.current_cells.contains(id)) continue;
        const MergeCell* incoming_view = state.incoming_cells.find(id);
        if (incoming_view == nullptr) continue;  // both branches removed it
        // The whole difference counts here, outputs included.
        if (_cell_changed(base_view, *incoming_view).empty()) continue;
        const std::string cell_id(id);
        const std::string name = unmarked_name(*incoming_view);
        const std::optional<Side> decision = cell_decision(state, cell_id);
        state.result.conflicts.push_back(
            conflict_for(ConflictKind::RemovedChanged, cell_id, name, decision, Side::Incoming, !name.empty()));
        if (decision == Side::Current) continue;
        state.merged_cells.assign(cell_id, incoming_copy(*incoming_view));
        if (!decision) view_at(state.merged_cells, cell_id).add_conflict_mark();
    }
}

OLVEX_END_NAMESPACE
