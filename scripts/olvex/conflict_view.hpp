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

/// The conflicts that one answer decides: those of one cell name or one parameter name. The
/// conflicts of cells without a name form one group of their own (`name` empty).
struct ConflictGroup {
    bool parameter = false;
    std::string name;
    std::vector<olvex::Conflict> conflicts;
};

/// The undecided conflicts of `result` in groups, in the order the merge met them; the group
/// of cells without a name comes last.
std::vector<ConflictGroup> undecided_groups(const MergeResult& result);

/// Writes the view of `group`. `versions` are the ancestor, current and incoming documents;
/// `merged` is the notebook as the merge marks it.
void show_group(std::ostream& out, const ConflictGroup& group, const std::array<json::Value, 3>& versions,
                const json::Value& merged);

}  // namespace olvex::front
