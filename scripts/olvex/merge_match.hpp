// Whether a notebook is what a merge of the same three versions writes. The merge gives every
// split-off cell two new random ids, so a merge made again differs from an earlier one in those
// ids alone; the comparison sets them aside, and the layout of the text too.
#pragma once

#include <set>
#include <string>

#include "olvex/json/value.hpp"

namespace olvex::front {

/// Whether `file` equals `merged` (JSON equality), where a cell of `merged` whose canvas id is
/// in `fresh` may have other ids (canvas "id" and top-level "id") in `file`.
bool same_but_fresh_ids(const json::Value& file, const json::Value& merged, const std::set<std::string>& fresh);

}  // namespace olvex::front
