// The decision for a cell that both branches changed (outputs aside): merge its source, add
// the incoming comments, split the incoming version off as a second cell, or keep the
// current version as it is.
#pragma once

#include <string>

#include "cell_difference.hpp"
#include "merge_state.hpp"

OLVEX_BEGIN_NAMESPACE

/// Decides for `cell_id`, whose view in merged_cells is still the current version;
/// `incoming_cell_diff` is the ancestor-to-incoming difference without its "outputs" entry.
void merge_both_changed(MergeState& state, const std::string& cell_id, const CellDifference& incoming_cell_diff);

OLVEX_END_NAMESPACE
