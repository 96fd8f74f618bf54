// Whether both branches changed a cell in the same way: their two versions are equal apart
// from the members that never make a conflict (outputs, execution count, and the display
// names in parent entries).
#pragma once

#include "olvex/cell.hpp"

OLVEX_BEGIN_NAMESPACE

/// The two cell objects are equal (JSON equality) apart from their top-level "outputs" and
/// "execution_count".
bool equal_apart_from_outputs(const json::Value& cell0, const json::Value& cell1);

/// Like equal_apart_from_outputs, and the "name" members of parent entries do not count
/// either; neither cell is changed.
bool same_cell(const Cell& cell0, const Cell& cell1);

OLVEX_END_NAMESPACE
