// Looking things up in a notebook document that need not be well formed: a cell by its canvas
// id or its name, a parameter by its name, and the names by which a decision can name the cell
// of a conflict. A member of an odd kind is passed over, never an error.
#pragma once

#include <array>
#include <optional>
#include <string>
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

/// Every name by which a decision can name the cell of `conflict`: its name in each version
/// and in the merge, and the canvas ids of the cells concerned.
std::vector<std::string> names_of(const olvex::Conflict& conflict, const std::array<json::Value, 3>& versions);

}  // namespace olvex::front
