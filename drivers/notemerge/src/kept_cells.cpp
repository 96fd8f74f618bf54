// Cells that both the ancestor and the current version hold: each is kept, removed, replaced
// by the incoming version, or handed to the both-changed decision, depending on which
// branches changed it. Changes of the outputs alone do not count.
#include "olvex/errors.hpp"
#include "both_changed.hpp"
#include "cell_changed.hpp"
#include "comp_name_index.hpp"
#include "merge_state.hpp"
#include "source_merges.hpp"
#include "view_at.hpp"

OLVEX_BEGIN_NAMESPACE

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

// comp_names as a rebuild from merged_cells would give it now. The index is kept up to date
// after every change of the map or of a name in it, so no rebuild is needed; in debug builds
// and when asked, each lookup point compares it with one.
CompNameIndex& comp_names(MergeState& state) {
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

// Only the incoming branch removed the cell: it goes, and a cell that had been marked as the
// incoming side of a clash with its name gets its plain name back.
void drop_cell(MergeState& state, const std::string& cell_id) {
    CompNameIndex& names = comp_names(state);
    const std::string pop_comp_name = view_at(state.merged_cells, cell_id).name().value_or("");
    const std::string comp_name = std::string(kIncomingMark) + pop_comp_name;
    if (const auto twin = names.find(comp_name)) {
        view_at(state.merged_cells, *twin).set_name(pop_comp_name);
        names.refresh(state.merged_cells, *twin);
    }
    state.merged_cells.erase(cell_id);
    names.refresh(state.merged_cells, cell_id);
}

// Only the incoming branch changed the cell: its version takes the cell's place, and a clash
// of its name with another named cell of the result marks both.
void take_incoming(MergeState& state, const std::string& cell_id, const MergeCell& base_view,
                   const MergeCell& incoming_view) {
    CompNameIndex& names = comp_names(state);
    if (changes_without_outputs(base_view, incoming_view).empty()) return;
    const auto incoming_comp_name = incoming_view.name();
    const auto twin = incoming_comp_name ? names.find(*incoming_comp_name) : std::nullopt;
    state.merged_cells.assign(cell_id, incoming_copy(incoming_view));
    if (twin && *twin != cell_id) {
        view_at(state.merged_cells, *twin).add_conflict_mark();
        view_at(state.merged_cells, cell_id).add_conflict_mark();
        names.refresh(state.merged_cells, *twin);
    }
    names.refresh(state.merged_cells, cell_id);
}

// Points the merge state at the step's own comp_names and source merges while it runs.
class StepState {
public:
    StepState(MergeState& state, CompNameIndex& names, SourceMerges& merges) : state_(state) {
        state.comp_name_index = &names;
        state.source_merges = &merges;
    }
    ~StepState() {
        state_.comp_name_index = nullptr;
        state_.source_merges = nullptr;
    }
    StepState(const StepState&) = delete;
    StepState& operator=(const StepState&) = delete;

private:
    MergeState& state_;
};

void visit_kept_cells(MergeState& state) {
    for (const auto& [cell_id, base_view] : state.base_cells) {
        const MergeCell* current_view = state.current_cells.find(cell_id);
        if (current_view == nullptr) continue;
        const MergeCell* incoming_view = state.incoming_cells.find(cell_id);

        if (!changes_without_outputs(base_view, *current_view).empty()) {
            if (incoming_view == nullptr) {
                MergeCell& merged = view_at(state.merged_cells, cell_id);
                if (named(merged)) merged.add_conflict_mark();
                state.comp_name_index->refresh(state.merged_cells, cell_id);
                continue;
            }
            const CellDifference incoming_cell_diff = changes_without_outputs(base_view, *incoming_view);
            if (!incoming_cell_diff.empty()) {
                merge_both_changed(state, cell_id, incoming_cell_diff);
                state.comp_name_index->refresh(state.merged_cells, cell_id);
            }
            continue;
        }

        if (incoming_view == nullptr) {
            drop_cell(state, cell_id);
        } else {
            take_incoming(state, cell_id, base_view, *incoming_view);
        }
    }
}

}  // namespace

void merge_kept_cells(MergeState& state) {
    // The source merges that the visits decide run while the visits go on; their results are
    // written at the end, in the order of the visits, into the cell objects they were decided
    // for. That gives the bytes of writing each at once: each cell id is visited once, so each
    // merge has a cell object of its own; later visits read only the sources of their own
    // cells' current, ancestor's and incoming objects, never a merged one; and no top-level
    // member is added to such an object meanwhile, so "source" takes the same position.
    CompNameIndex names(state.merged_cells);
    SourceMerges merges(state.g);
    {
        const StepState step(state, names, merges);
        try {
            visit_kept_cells(state);
        } catch (...) {
            // A source merge decided before the failing visit failed first.
            merges.rethrow_first_failure();
            throw;
        }
    }
    merges.apply();
}

OLVEX_END_NAMESPACE
