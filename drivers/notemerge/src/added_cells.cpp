// Cells that the incoming version added go to the end; one that bears the name of a named
// cell of the result (as comp_names saw it before the first added cell) is marked, and so is
// that cell, or the conflict policy gives the name to one side's cell.
#include "merge_record.hpp"
#include "olvex/errors.hpp"
#include "name_clash.hpp"
#include "merge_state.hpp"
#include "policy.hpp"
#include "same_change.hpp"
#include "view_at.hpp"

OLVEX_BEGIN_NAMESPACE

namespace {

// The added cell `cell_id` and the cell `twin` of the result bear one name.
void clash(MergeState& state, const std::string& cell_id, const MergeCell& incoming_view, const std::string& twin) {
    const std::string name = unmarked_name(incoming_view);
    const std::optional<Side> decision = cell_decision(state.policy, {name, cell_id, twin});
    Conflict conflict = conflict_for(ConflictKind::NameClash, cell_id, name, decision, Side::Incoming, true);
    conflict.other_cell_id = twin;
    state.result.conflicts.push_back(std::move(conflict));
    if (decision == Side::Current) {
        // The added cell stays out; links to it lead to the current cell of its name.
        state.redirects.assign(cell_id, twin);
        return;
    }
    state.merged_cells.assign(cell_id, incoming_copy(incoming_view));
    if (decision) {
        yield_name(state, cell_id, twin);
        return;
    }
    view_at(state.merged_cells, twin).add_conflict_mark();
    view_at(state.merged_cells, cell_id).add_conflict_mark();
}

}  // namespace

void merge_added_cells(MergeState& state) {
    for (const auto& [id, incoming_view] : state.incoming_cells) {
        if (state.base_cells.contains(id)) continue;
        const std::string cell_id(id);
        if (const MergeCell* current_view = state.current_cells.find(cell_id)) {
            // Both branches added the same cell: it is there already.
            if (same_cell(*current_view, incoming_view)) continue;
            throw AssertionError("cell id '" + cell_id + "' was added on both branches, differently");
        }
        const auto incoming_comp_name = incoming_view.name();
        // comp_names as it stood before the first added cell: no cell of the result has
        // changed since.
        if (incoming_comp_name && !state.comp_names_made) rebuild_comp_names(state);
        const auto twin = incoming_comp_name ? state.comp_names.find(*incoming_comp_name) : std::nullopt;
        // A decision may have left the cell of the name out already.
        if (twin && state.merged_cells.contains(std::string(*twin))) {
            clash(state, cell_id, incoming_view, std::string(*twin));
            continue;
        }
        state.merged_cells.assign(cell_id, incoming_copy(incoming_view));
        state.result.taken.push_back(cell_ref(cell_id, incoming_view));
    }
}

OLVEX_END_NAMESPACE
