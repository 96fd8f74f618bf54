/*
 * Picks the side that decides a conflict: the first policy entry matching one of its names wins,
 * else the policy's general choice applies, and no side means the conflict is marked.
 */
#include "policy.hpp"

#include <vector>

#include "merge_record.hpp"

OLVEX_BEGIN_NAMESPACE

namespace {

std::optional<Side> others(const ConflictPolicy& policy) {
    switch (policy.others) {
        case Policy::TakeCurrent: return Side::Current;
        case Policy::TakeIncoming: return Side::Incoming;
        case Policy::Mark: break;
    }
    return std::nullopt;
}

// The entries' order ranks above the names' order: with entries b, a and names a, b, the side of b
// is returned.
template <typename Names>
std::optional<Side> decision(const std::vector<std::pair<std::string, Side>>& entries, const Names& names,
                             const ConflictPolicy& policy) {
    for (const auto& [entry, side] : entries) {
        const std::string_view wanted = unmarked(entry);
        // An entry that is empty once unmarked is skipped, or it would match an empty name.
        if (wanted.empty()) continue;
        for (std::string_view name : names) {
            if (unmarked(name) == wanted) return side;
        }
    }
    return others(policy);
}

}  // namespace

bool marks_everything(const ConflictPolicy& policy) noexcept {
    return policy.others == Policy::Mark && policy.cells.empty() && policy.parameters.empty();
}

std::optional<Side> cell_decision(const ConflictPolicy& policy, std::initializer_list<std::string_view> names) {
    return decision(policy.cells, names, policy);
}

std::optional<Side> cell_decision(const MergeState& state, const std::string& cell_id) {
    const ConflictPolicy& policy = state.policy;
    if (marks_everything(policy)) return std::nullopt;
    // Without cell entries no name can match, so the lookups in the three tables are spared.
    if (policy.cells.empty()) return others(policy);
    // The id and up to three names count, so an entry with the old name still matches a cell that
    // one branch renamed.
    std::vector<std::string> names{cell_id};
    for (const CellTable* cells : {&state.base_cells, &state.current_cells, &state.incoming_cells}) {
        if (const MergeCell* view = cells->find(cell_id)) {
            if (auto name = view->name()) names.push_back(std::move(*name));
        }
    }
    return decision(policy.cells, names, policy);
}

std::optional<Side> parameter_decision(const ConflictPolicy& policy, const json::Value& name) {
    if (!name.is_string()) return others(policy);
    const std::string_view names[] = {name.as_string_view()};
    return decision(policy.parameters, names, policy);
}

OLVEX_END_NAMESPACE
