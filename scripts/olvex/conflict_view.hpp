// A plain text view of the conflicts of one cell or one parameter, for the merge tool's
// questions: what the current and the incoming side hold where they differ, and the lines of
// each conflicting region of a source.
#pragma once

#include <array>
#include <iosfwd>
#include <string>
#include <vector>

#include "olvex/json/value.hpp"
#include "olvex/notemerge/merge.hpp"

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

/// Every name by which a decision can name the cell of `conflict`: its name in each version
/// and in the merge, and the canvas ids of the cells concerned.
std::vector<std::string> names_of(const olvex::Conflict& conflict, const std::array<json::Value, 3>& versions);

/// The parameter `name` of a notebook (the last of that name, as the merge reads them), or
/// nullptr.
const json::Value* find_parameter(const json::Value& doc, const std::string& name);

/// Writes the view of `group`. `versions` are the ancestor, current and incoming documents;
/// `merged` is the notebook as the merge marks it.
void show_group(std::ostream& out, const ConflictGroup& group, const std::array<json::Value, 3>& versions,
                const json::Value& merged);

}  // namespace olvex::front
