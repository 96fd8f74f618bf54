// A kept cell taking its incoming version, in its place in merged_cells: where that version's
// name is another cell's of the result, the clash is marked or decided by the conflict policy.
#pragma once

#include <string>

#include "comp_name_index.hpp"
#include "merge_state.hpp"
#include "taken_cells.hpp"

OLVEX_BEGIN_NAMESPACE

/// comp_names as a rebuild from merged_cells would give it now (the kept cells' step keeps it
/// up to date; in debug builds, and when asked, every use checks it against a rebuild).
CompNameIndex& checked_comp_names(MergeState& state);

/// Puts the incoming version of `cell_id` in its place. A name clash marks both cells, or, as
/// the policy decides, keeps the current version (current side) or gives the name to the
/// incoming version, leaving out the other cell where the current branch alone has it
/// (incoming side). `listed` adds the cell to the result's cells taken from the incoming
/// version when no clash comes of it; while the kept cells are visited (state.taken_cells),
/// `place` tells where its versions are, for the list made after the visits.
void take_incoming_version(MergeState& state, const std::string& cell_id, const MergeCell& incoming_view, bool listed,
                           const TakenCells::Place* place = nullptr);

OLVEX_END_NAMESPACE
