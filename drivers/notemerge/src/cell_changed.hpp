// The cell change test: how a cell changed from one version of the notebook to another.
#pragma once

#include "olvex/cell.hpp"
#include "cell_difference.hpp"
#include "kept_cell_looks.hpp"
#include "merge_cell.hpp"

OLVEX_BEGIN_NAMESPACE

/// The difference of `cell0`'s object (the older version) to `cell1`'s (the newer one),
/// without a top-level "execution_count" entry; empty when the cell did not change. First
/// removes "name" from every parent entry of both cells, in place and for good, so that the
/// parents' display names never count as a change. Logs the difference at debug level.
CellDifference _cell_changed(const Cell& cell0, const Cell& cell1);

/// _cell_changed without a top-level "outputs" entry either: the outputs and the execution
/// count are left out before the cells are compared. The debug log shows the whole
/// difference, as _cell_changed logs it.
CellDifference _cell_changed_apart_from_outputs(const MergeCell& cell0, const MergeCell& cell1);

/// The same, told what a look at the two cells found before (kept_cell_looks.hpp): where it
/// found them alike, and their canvas names are equal, the difference is empty without being
/// taken. The parents' names go and errors come as without the look.
/// With `names_gone`, the look's cells have lost their parents' names already (where the look
/// is known); with `names_same`, their canvas names are known to be equal.
CellDifference _cell_changed_apart_from_outputs(const MergeCell& cell0, const MergeCell& cell1, Likeness look,
                                                bool names_gone = false, bool names_same = false);

/// Whether that difference is not empty, taken only where the look cannot tell.
bool changed_apart_from_outputs(const MergeCell& cell0, const MergeCell& cell1, Likeness look, bool names_gone = false,
                                bool names_same = false);

/// Takes "name" out of every parent entry of `cell`, for good, as the change tests do; the
/// errors of MergeCell::parents and of a parent entry that is no object.
void drop_parent_names(const MergeCell& cell);

OLVEX_END_NAMESPACE
