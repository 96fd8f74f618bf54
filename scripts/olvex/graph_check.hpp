// The check of a notebook's pipeline graph: parent links to ids that no cell of the notebook
// has, two cells with one name, two cells with one id, and cycles in the parent links. Cells
// are named in the reports by their names, looked up through the cells (after a merge, parent
// entries hold only "id").
#pragma once

#include <vector>

#include "olvex/conflict_check.hpp"
#include "olvex/json/value.hpp"

namespace olvex::front {

/// Every problem of the pipeline graph of `notebook`: per cell in notebook order its id, its
/// name and its parent links, then the cycles. Cells without canvas metadata are not part of
/// the graph. Throws olvex::TypeError or olvex::KeyError when `notebook` has no "cells" array.
std::vector<Conflict> find_graph_problems(const json::Value& notebook);

}  // namespace olvex::front
