// Cells that both the ancestor and the current version hold: each is kept, removed, replaced
// by the incoming version, or handed to the both-changed decision, depending on which
// branches changed it. Changes of the outputs alone do not count.
#include "merge_record.hpp"
#include "olvex/errors.hpp"
#include "both_changed.hpp"
#include "cell_changed.hpp"
#include "comp_name_index.hpp"
#include "kept_cell_looks.hpp"
#include "log.hpp"
#include "merge_state.hpp"
#include "source_merges.hpp"
#include "policy.hpp"
#include "same_change.hpp"
#include "take_incoming.hpp"
#include "taken_cells.hpp"
#include "view_at.hpp"

OLVEX_BEGIN_NAMESPACE

namespace {

bool named(const MergeCell& view) {
    const auto name = view.name();
    return name && !name->empty();
}

// Only the incoming branch removed the cell: it goes, and a cell that had been marked as the
// incoming side of a clash with its name gets its plain name back.
void drop_cell(MergeState& state, const std::string& cell_id, bool listed) {
    CompNameIndex& names = checked_comp_names(state);
    if (listed) state.result.removed.push_back(cell_ref(cell_id, view_at(state.merged_cells, cell_id)));
    const std::string pop_comp_name = view_at(state.merged_cells, cell_id).name().value_or("");
    const std::string comp_name = std::string(kIncomingMark) + pop_comp_name;
    if (const auto twin = names.find(comp_name)) {
        view_at(state.merged_cells, *twin).set_name(pop_comp_name);
        names.refresh(state.merged_cells, *twin);
    }
    state.merged_cells.erase(cell_id);
    names.refresh(state.merged_cells, cell_id);
}

// The current branch changed the cell, the incoming branch removed it: it stays, marked when
// named, or as the policy decides.
void changed_here_removed_there(MergeState& state, const std::string& cell_id) {
    MergeCell& merged = view_at(state.merged_cells, cell_id);
    const std::optional<Side> decision = cell_decision(state, cell_id);
    state.result.conflicts.push_back(
        conflict_for(ConflictKind::RemovedChanged, cell_id, unmarked_name(merged), decision, Side::Current, named(merged)));
    if (decision == Side::Incoming) {
        drop_cell(state, cell_id, false);
        return;
    }
    if (!decision && named(merged)) merged.add_conflict_mark();
    state.comp_name_index->refresh(state.merged_cells, cell_id);
}

// Points the merge state at the step's own comp_names and source merges while it runs.
class StepState {
public:
    StepState(MergeState& state, CompNameIndex& names, SourceMerges& merges, TakenCells& taken) : state_(state) {
        state.comp_name_index = &names;
        state.source_merges = &merges;
        state.taken_cells = &taken;
    }
    ~StepState() {
        state_.comp_name_index = nullptr;
        state_.source_merges = nullptr;
        state_.taken_cells = nullptr;
    }
    StepState(const StepState&) = delete;
    StepState& operator=(const StepState&) = delete;

private:
    MergeState& state_;
};

void visit_kept_cells(MergeState& state, const std::vector<KeptCell>& cells) {
    // The names the looks compared stand until a visit sets one.
    const std::uint64_t names_looked_at = MergeCell::names_set();
    const auto names_stand = [&] { return MergeCell::names_set() == names_looked_at; };
    for (const KeptCell& cell : cells) {
        const std::string cell_id(state.base_cells.id_at(cell.base_at));
        const MergeCell& base_view = base_of(state, cell);
        const MergeCell* current_view = &current_of(state, cell);
        // A name clash decided for the incoming side may have left the cell out already.
        if (!state.merged_cells.contains(cell_id)) continue;
        const MergeCell* incoming_view = incoming_of(state, cell);

        if (changed_apart_from_outputs(base_view, *current_view, cell.current_look, cell.names_gone,
                                       names_stand() && cell.current_names_same)) {
            if (incoming_view == nullptr) {
                changed_here_removed_there(state, cell_id);
                continue;
            }
            const CellDifference incoming_cell_diff =
                _cell_changed_apart_from_outputs(base_view, *incoming_view, cell.incoming_look, cell.names_gone,
                                                 names_stand() && cell.incoming_names_same);
            // Both branches made the same change (the change tests have dropped the parents'
            // names of both): the current version stands for both.
            if (!incoming_cell_diff.empty() && !equal_apart_from_outputs(current_view->data(), incoming_view->data())) {
                merge_both_changed(state, cell_id, incoming_cell_diff);
                state.comp_name_index->refresh(state.merged_cells, cell_id);
            }
            continue;
        }

        if (incoming_view == nullptr) {
            drop_cell(state, cell_id, true);
        } else {
            // The index is checked before the change test, as a rebuild would come first.
            checked_comp_names(state);
            if (changed_apart_from_outputs(base_view, *incoming_view, cell.incoming_look, cell.names_gone,
                                           names_stand() && cell.incoming_names_same)) {
                const TakenCells::Place place{cell.base_at, cell.incoming_at};
                take_incoming_version(state, cell_id, *incoming_view, true, &place);
            }
        }
    }
}

// The conflicts of the source merges that ran in the pool, each at the place where it was met.
void record_source_regions(MergeState& state, const std::vector<SourceConflicts>& conflicts) {
    std::vector<Conflict>& all = state.result.conflicts;
    for (std::size_t k = state.pending_regions.size(); k-- > 0;) {
        MergeState::PendingRegion& p = state.pending_regions[k];
        auto conflict = source_conflict(conflicts.at(k), p.cell.cell_id, std::move(p.cell.name), p.favor);
        if (conflict) all.insert(all.begin() + static_cast<std::ptrdiff_t>(p.position), std::move(*conflict));
    }
    state.pending_regions.clear();
}

}  // namespace

void merge_kept_cells(MergeState& state) {
    // The source merges that the visits decide run while the visits go on; their results are
    // written at the end, in the order of the visits, into the cell objects they were decided
    // for. That gives the bytes of writing each at once: each cell id is visited once, so each
    // merge has a cell object of its own; later visits read only the sources of their own
    // cells' current, ancestor's and incoming objects, never a merged one; and no top-level
    // member is added to such an object meanwhile, so "source" takes the same position.
    //
    // The cells are looked at on several threads first (kept_cell_looks.hpp), which spares most
    // visits their differences; with the debug log on, every difference is taken and logged.
    //
    // The cells taken from the incoming version go into the result's list at the end
    // (list_taken_cells), once the index, the looks and the parent clean-up are gone, whose
    // room the list can then have.
    TakenCells& taken = state.taken_later;
    {
        const std::vector<KeptCell> cells = kept_cells_looked_at(state, default_look_threads(), !log::debug_enabled());
        CompNameIndex names(state.merged_cells, state.names_are_texts);
        SourceMerges merges(state.g, state.workers, state.in_process);
        // Room for every visit to take its incoming version: a list that doubled as it grew
        // would hold its old and its new room at once, and the room never used is never touched.
        taken.reserve(cells.size());
        {
            const StepState step(state, names, merges, taken);
            try {
                visit_kept_cells(state, cells);
            } catch (...) {
                // A source merge decided before the failing visit failed first.
                merges.rethrow_first_failure();
                throw;
            }
        }
        record_source_regions(state, merges.apply());
    }
}

void list_taken_cells(MergeState& state) {
    state.taken_later.append_to(state.result.taken, state.base_cells, state.incoming_cells);
    state.taken_later = TakenCells();
}

OLVEX_END_NAMESPACE
