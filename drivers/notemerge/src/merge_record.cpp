/*
 * Reduces cell names to their text without conflict marks, for use in merge results.
 */
#include "merge_record.hpp"

OLVEX_BEGIN_NAMESPACE

std::string_view unmarked(std::string_view name) noexcept {
    // Loops because marks can stack in either order: "<<< >>> load" becomes ">>> load", then
    // "load".
    for (;;) {
        if (name.substr(0, kCurrentMark.size()) == kCurrentMark) {
            name.remove_prefix(kCurrentMark.size());
        } else if (name.substr(0, kIncomingMark.size()) == kIncomingMark) {
            name.remove_prefix(kIncomingMark.size());
        } else {
            return name;
        }
    }
}

std::string unmarked_name(const MergeCell& view) {
    const auto name = view.name();
    return name ? std::string(unmarked(*name)) : std::string();
}

OLVEX_END_NAMESPACE
