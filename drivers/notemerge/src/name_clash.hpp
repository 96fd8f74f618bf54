// A name clash that the conflict policy decided for the incoming side: the incoming cell
// bears the name, and the cell that bore it gives it up.
#pragma once

#include <string>

#include "merge_state.hpp"

OLVEX_BEGIN_NAMESPACE

/// The cell `twin` of the result gives up its name to the incoming cell `cell_id`. A cell of
/// the current version takes the name its incoming version bears (none, where that version is
/// unnamed) or, where the incoming branch has no such cell, leaves the result, parent links to
/// it leading to `cell_id`; a cell that is the incoming version already keeps its name, as the
/// incoming branch has it. Returns whether `twin` left the result.
bool yield_name(MergeState& state, const std::string& cell_id, const std::string& twin);

OLVEX_END_NAMESPACE
