// Lookups into the merge's maps that must succeed: a missing entry is a KeyError naming it.
#pragma once

#include <string>

#include "olvex/errors.hpp"
#include "merge_state.hpp"

OLVEX_BEGIN_NAMESPACE

inline MergeCell& view_at(CellMap& cells, const std::string& cell_id) {
    MergeCell* view = cells.find(cell_id);
    if (view == nullptr) throw KeyError(cell_id);
    return *view;
}

inline MergeCell& view_at(CellTable& cells, const std::string& cell_id) {
    MergeCell* view = cells.find(cell_id);
    if (view == nullptr) throw KeyError(cell_id);
    return *view;
}

OLVEX_END_NAMESPACE
