#include "diff_steps.hpp"

#include "olvex/errors.hpp"

OLVEX_BEGIN_NAMESPACE

// A unified diff of the two line sequences is empty exactly when they have the same length
// and equal lines at every position, so that is what is tested.
bool _cell_modified(const DiffCell& cell) {
    const json::Value old_lines = cell.prev_source();
    const json::Value new_lines = cell.source();
    if (!old_lines.is_array()) {
        throw TypeError("prev_source", std::string("must be an array, not ") + json::kind_name(old_lines.kind()));
    }
    return old_lines.as_array() != new_lines.as_array();
}

OLVEX_END_NAMESPACE
