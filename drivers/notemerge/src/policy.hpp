// The conflict policy applied: which side, if any, decides a conflict, by the names and ids
// the conflict goes by (see ConflictPolicy in merge.hpp for how they match).
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "olvex/json/value.hpp"
#include "olvex/notemerge/merge.hpp"
#include "merge_state.hpp"

OLVEX_BEGIN_NAMESPACE

/// Whether `policy` marks every conflict (the default): then no names need looking up.
bool marks_everything(const ConflictPolicy& policy) noexcept;

/// The side that decides a cell conflict known by `names` (names and canvas ids; empty ones
/// and conflict marks do not count), or none to mark it.
std::optional<Side> cell_decision(const ConflictPolicy& policy, std::initializer_list<std::string_view> names);

/// The side that decides a conflict of the cell `cell_id`: matched against the cell's names
/// in the ancestor, the current and the incoming version, and its canvas id.
std::optional<Side> cell_decision(const MergeState& state, const std::string& cell_id);

/// The side that decides a conflict of the parameter called `name`; a name that is no text
/// matches no entry.
std::optional<Side> parameter_decision(const ConflictPolicy& policy, const json::Value& name);

OLVEX_END_NAMESPACE
