// The view of the conflicts of one cell or one parameter, for the merge tool's questions: the
// change from the current to the incoming side as `olvex diff` shows it, and the lines of each
// conflicting region of a source.
#pragma once

#include <array>
#include <iosfwd>
#include <string>
#include <vector>

#include "olvex/json/value.hpp"
#include "olvex/notemerge/merge.hpp"
#include "olvex/view/notebook_diff.hpp"
#include "olvex/view/style.hpp"

namespace olvex::front {

/// The conflicts that one answer decides: those of one cell name or one parameter name, or
/// of one cell without a name (by its canvas id).
struct ConflictGroup {
    bool parameter = false;
    std::string name;  // what the decision names: the name, or the canvas id of a cell without one
    bool unnamed = false;
    std::vector<olvex::Conflict> conflicts;
};

/// The undecided conflicts of `result` in groups, in the order the merge met them.
std::vector<ConflictGroup> undecided_groups(const MergeResult& result);

/// Writes the view of `group`. `versions` are the ancestor, current and incoming documents;
/// `sides` their diff from the current to the incoming version (view::diff_notebooks), of which
/// the cells and parameters concerned are shown as `olvex diff` shows a change, in `style`'s
/// colours; `merged` is the notebook as the merge marks it.
void show_group(std::ostream& out, const ConflictGroup& group, const std::array<json::Value, 3>& versions,
                const view::NotebookDiff& sides, const json::Value& merged, const view::Style& style);

}  // namespace olvex::front
