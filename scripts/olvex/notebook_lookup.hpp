// Looking things up in a notebook document that need not be well formed: a cell by its canvas
// id or its name, a parameter by its name, and the names by which a decision can name the cell
// of a conflict. A member of an odd kind is passed over, never an error.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "olvex/json/value.hpp"
#include "olvex/notemerge/merge.hpp"

namespace olvex::front {

/// The first cell of `doc` whose canvas id is `id`; else, when `name` is not empty, the first
/// cell named `name`.
std::optional<json::Value> find_cell(const json::Value& doc, const std::string& id, const std::string& name);

/// The parameter `name` of a notebook (the last of that name, as the merge reads them), or
/// nullptr.
const json::Value* find_parameter(const json::Value& doc, const std::string& name);

/// The names by which a decision can name the cell of a conflict, over the three versions
/// read once: its name in each version and as the merge lists it, and the canvas ids of the
/// cells concerned.
class ConflictNames {
public:
    explicit ConflictNames(const std::array<json::Value, 3>& versions);
    std::vector<std::string> of(const olvex::Conflict& conflict) const;

private:
    std::unordered_multimap<std::string, std::string> names_by_id_;  // canvas id -> a version's name
};

}  // namespace olvex::front
