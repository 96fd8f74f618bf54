// What the merge steps write into their MergeResult: the names conflicts and cells go by.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "olvex/notemerge/merge.hpp"
#include "merge_cell.hpp"

OLVEX_BEGIN_NAMESPACE

/// `name` without the conflict marks ("<<< ", ">>> ") in front of it.
std::string_view unmarked(std::string_view name) noexcept;

/// The view's name without conflict marks; empty when it has none.
std::string unmarked_name(const MergeCell& view);

inline CellRef cell_ref(const std::string& cell_id, const MergeCell& view) {
    return CellRef{cell_id, unmarked_name(view)};
}

/// A conflict of the cell `cell_id`, marked in the notebook when `marked`.
inline Conflict cell_conflict(ConflictKind kind, const std::string& cell_id, std::string name, Side side, bool marked) {
    Conflict c{kind, cell_id, std::move(name), side};
    c.marked = marked;
    return c;
}

/// A conflict of the cell `cell_id` that the policy decided for `side`.
inline Conflict decided_conflict(ConflictKind kind, const std::string& cell_id, std::string name, Side side) {
    Conflict c{kind, cell_id, std::move(name), side};
    c.decided = true;
    return c;
}

/// A conflict marked in the notebook when `side` is none, or decided for it.
inline Conflict conflict_for(ConflictKind kind, const std::string& cell_id, std::string name, std::optional<Side> side,
                             Side marked_side, bool markable) {
    return side ? decided_conflict(kind, cell_id, std::move(name), *side)
                : cell_conflict(kind, cell_id, std::move(name), marked_side, markable);
}

OLVEX_END_NAMESPACE
