/*
 * Reads and updates per-name choices of a side, with a general policy as fallback. The lists are
 * searched from the front, so their order matters: decide keeps names unique and in place, and
 * decision_for lets the earliest matching entry win.
 */
#include "decisions.hpp"

namespace olvex::front {

const char* side_name(Side side) noexcept { return side == Side::Current ? "current" : "incoming"; }

std::optional<Side> side_of(std::string_view text) noexcept {
    if (text == "current") return Side::Current;
    if (text == "incoming") return Side::Incoming;
    return std::nullopt;
}

void decide(NamedSides& decisions, const std::string& name, Side side) {
    for (auto& [n, s] : decisions) {
        if (n == name) {
            s = side;
            return;
        }
    }
    decisions.emplace_back(name, side);
}

std::optional<Side> decided(const NamedSides& decisions, std::string_view name) noexcept {
    for (const auto& [n, s] : decisions) {
        if (n == name) return s;
    }
    return std::nullopt;
}

Policy take(Side side) noexcept { return side == Side::Current ? Policy::TakeCurrent : Policy::TakeIncoming; }

std::optional<Side> taken(Policy policy) noexcept {
    switch (policy) {
        case Policy::TakeCurrent: return Side::Current;
        case Policy::TakeIncoming: return Side::Incoming;
        case Policy::Mark: break;
    }
    return std::nullopt;
}

std::optional<Side> decision_for(const ConflictPolicy& policy, bool parameter, const std::vector<std::string>& names) {
    // The order of the policy's entries decides, not that of names: with entries a=current,
    // b=incoming and names {b, a}, the answer is current.
    for (const auto& [name, side] : parameter ? policy.parameters : policy.cells) {
        for (const std::string& n : names) {
            if (n == name) return side;
        }
    }
    return taken(policy.others);
}

bool same_decisions(const ConflictPolicy& a, const ConflictPolicy& b) noexcept {
    // Vector equality is sensitive to order, so the same choices listed in another order compare
    // as different.
    return a.others == b.others && a.cells == b.cells && a.parameters == b.parameters;
}

}  // namespace olvex::front
