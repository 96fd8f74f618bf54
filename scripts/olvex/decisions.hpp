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

/// Whether `policy` decides `conflict` (by its name, or as one of the conflicts not named).
bool decides(const ConflictPolicy& policy, const olvex::Conflict& conflict) noexcept;

/// Whether two policies decide alike: the same others, and the same names in the same order.
bool same_decisions(const ConflictPolicy& a, const ConflictPolicy& b) noexcept;

}  // namespace olvex::front
