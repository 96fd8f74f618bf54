// Cells that both the ancestor and the current version hold: each is kept, removed, replaced
// by the incoming version, or handed to the both-changed decision, depending on which
// branches changed it. Changes of the outputs alone do not count.
#include "olvex/notemerge/both_changed.hpp"
#include "olvex/notemerge/cell_changed.hpp"
#include "olvex/notemerge/merge_state.hpp"
#include "view_at.hpp"

namespace olvex {

namespace {

CellDifference changes_without_outputs(const MergeCell& ancestor, const MergeCell& newer) {
    CellDifference diff = _cell_changed(ancestor, newer);
    diff.erase("outputs");
    return diff;
}

bool named(const MergeCell& view) {
    const auto name = view.name();
    return name && !name->empty();
}

// Only the incoming branch removed the cell: it goes, and a cell that had been marked as the
// incoming side of a clash with its name gets its plain name back.
void drop_cell(MergeState& state, const std::string& cell_id) {
    const std::string pop_comp_name = view_at(state.merged_cells, cell_id).name().value_or("");
    const std::string comp_name = std::string(kIncomingMark) + pop_comp_name;
    if (const std::string* twin = state.comp_names.find(comp_name)) {
        view_at(state.merged_cells, *twin).set_name(pop_comp_name);
    }
    state.merged_cells.erase(cell_id);
}

// Only the incoming branch changed the cell: its version takes the cell's place, and a clash
// of its name with another named cell of the result marks both.
// Returns whether it changed anything.
bool take_incoming(MergeState& state, const std::string& cell_id, const MergeCell& base_view,
                   const MergeCell& incoming_view) {
    if (changes_without_outputs(base_view, incoming_view).empty()) return false;
    const auto incoming_comp_name = incoming_view.name();
    const std::string* twin = incoming_comp_name ? state.comp_names.find(*incoming_comp_name) : nullptr;
    state.merged_cells.assign(cell_id, incoming_copy(incoming_view));
    if (twin != nullptr && *twin != cell_id) {
        view_at(state.merged_cells, *twin).add_conflict_mark();
        view_at(state.merged_cells, cell_id).add_conflict_mark();
    }
    return true;
}

}  // namespace

void merge_kept_cells(MergeState& state) {
    // comp_names is rebuilt at every visit of a cell that the current branch left unchanged.
    // A rebuild is skipped while it would give the same map: as long as no visit since the
    // last one changed merged_cells or a name in it. A visit that finds the incoming version
    // unchanged too changes neither (the change test only touches parent entries).
    bool comp_names_fresh = false;
    auto refresh_comp_names = [&] {
        if (!comp_names_fresh) rebuild_comp_names(state);
        comp_names_fresh = true;
    };

    for (const auto& [cell_id, base_view] : state.base_cells) {
        const MergeCell* current_view = state.current_cells.find(cell_id);
        if (current_view == nullptr) continue;
        const MergeCell* incoming_view = state.incoming_cells.find(cell_id);

        if (!changes_without_outputs(base_view, *current_view).empty()) {
            if (incoming_view == nullptr) {
                MergeCell& merged = view_at(state.merged_cells, cell_id);
                if (named(merged)) merged.add_conflict_mark();
                comp_names_fresh = false;
                continue;
            }
            const CellDifference incoming_cell_diff = changes_without_outputs(base_view, *incoming_view);
            if (!incoming_cell_diff.empty()) {
                merge_both_changed(state, cell_id, incoming_cell_diff);
                comp_names_fresh = false;
            }
            continue;
        }

        refresh_comp_names();
        if (incoming_view == nullptr) {
            drop_cell(state, cell_id);
            comp_names_fresh = false;
        } else if (take_incoming(state, cell_id, base_view, *incoming_view)) {
            comp_names_fresh = false;
        }
    }
}

}  // namespace olvex
