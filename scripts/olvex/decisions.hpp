// Decisions on the conflicts of one notebook, as the merge's ConflictPolicy holds them: a side
// per cell or parameter name, and what becomes of every other conflict.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "olvex/notemerge/merge.hpp"

namespace olvex::front {

using NamedSides = std::vector<std::pair<std::string, Side>>;

/// "current" or "incoming".
const char* side_name(Side side) noexcept;
/// The side of "current" or "incoming"; nullopt for any other text.
std::optional<Side> side_of(std::string_view text) noexcept;

/// Decides `name` for `side`, replacing an earlier decision on that name.
void decide(NamedSides& decisions, const std::string& name, Side side);

/// The side decided for `name`, if any.
std::optional<Side> decided(const NamedSides& decisions, std::string_view name) noexcept;

/// The policy that takes `side` for every conflict not named.
Policy take(Side side) noexcept;

/// The side a policy takes for conflicts not named; nullopt when it marks them.
std::optional<Side> taken(Policy policy) noexcept;

/// The side `policy` takes for a conflict known by `names` (a parameter's name; a cell's
/// names and canvas ids): the first entry that names it, else the side for the conflicts not
/// named; nullopt when it is left marked.
std::optional<Side> decision_for(const ConflictPolicy& policy, bool parameter, const std::vector<std::string>& names);

/// Whether two policies decide alike: the same others, and the same names in the same order.
bool same_decisions(const ConflictPolicy& a, const ConflictPolicy& b) noexcept;

}  // namespace olvex::front
