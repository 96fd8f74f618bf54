#include "take_incoming.hpp"

#include "merge_record.hpp"
#include "name_clash.hpp"
#include "olvex/errors.hpp"
#include "policy.hpp"
#include "taken_cells.hpp"
#include "view_at.hpp"

OLVEX_BEGIN_NAMESPACE

CompNameIndex& checked_comp_names(MergeState& state) {
#ifndef NDEBUG
    constexpr bool always_check = true;
#else
    constexpr bool always_check = false;
#endif
    if ((always_check || state.check_comp_names) && !state.comp_name_index->agrees_with(state.merged_cells)) {
        throw AssertionError("comp_names kept up to date differs from a rebuild");
    }
    return *state.comp_name_index;
}

// The incoming cell object itself goes into the result, not a one-level copy: nothing changes
// a taken cell's top-level members afterwards (its canvas, which later steps do change, was
// shared with the incoming version by a copy too), and only the cell's own visit reads them.
void take_incoming_version(MergeState& state, const std::string& cell_id, const MergeCell& incoming_view, bool listed,
                           const TakenCells::Place* place) {
    CompNameIndex& names = checked_comp_names(state);
    const auto incoming_comp_name = incoming_view.name();
    const auto twin = incoming_comp_name ? names.find(*incoming_comp_name) : std::nullopt;
    if (!twin || *twin == cell_id) {
        state.merged_cells.assign(cell_id, incoming_view);
        names.refresh(state.merged_cells, cell_id);
        if (listed && state.taken_cells != nullptr) {
            if (place == nullptr) throw AssertionError("a kept cell taken without its versions' places");
            state.taken_cells->add(*place, incoming_comp_name ? unmarked(*incoming_comp_name) : std::string_view());
        } else if (listed) {
            state.result.taken.push_back(cell_ref(cell_id, incoming_view));
        }
        return;
    }

    const std::string name = unmarked_name(incoming_view);
    const std::optional<Side> decision = cell_decision(state.policy, {name, cell_id, *twin});
    Conflict conflict = conflict_for(ConflictKind::NameClash, cell_id, name, decision, Side::Incoming, true);
    conflict.other_cell_id = *twin;
    state.result.conflicts.push_back(std::move(conflict));
    if (decision == Side::Current) return;  // the cell keeps the version it has

    state.merged_cells.assign(cell_id, incoming_view);
    if (decision) {
        yield_name(state, cell_id, *twin);
    } else {
        view_at(state.merged_cells, *twin).add_conflict_mark();
        view_at(state.merged_cells, cell_id).add_conflict_mark();
    }
    names.refresh(state.merged_cells, *twin);
    names.refresh(state.merged_cells, cell_id);
}

OLVEX_END_NAMESPACE
