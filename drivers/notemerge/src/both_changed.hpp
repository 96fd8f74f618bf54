// The decision for a cell that both branches changed (outputs aside): merge its source, add
// the incoming comments, split the incoming version off as a second cell, or keep the
// current version as it is.
#pragma once

#include <optional>
#include <string>

#include "cell_difference.hpp"
#include "merge_state.hpp"
#include "source_merge.hpp"

OLVEX_BEGIN_NAMESPACE

/// Decides for `cell_id`, whose view in merged_cells is still the current version;
/// `incoming_cell_diff` is the ancestor-to-incoming difference without its "outputs" entry.
void merge_both_changed(MergeState& state, const std::string& cell_id, const CellDifference& incoming_cell_diff);

/// The conflict that one cell's source merge met, if any: conflict regions, marked in the
/// source, or texts git refused to merge, which nothing in the notebook shows. Decided for
/// `favor` where the merge took that side.
std::optional<Conflict> source_conflict(const SourceConflicts& conflicts, const std::string& cell_id, std::string name,
                                        std::optional<Side> favor);

OLVEX_END_NAMESPACE
