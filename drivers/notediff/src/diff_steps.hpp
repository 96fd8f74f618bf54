// The two halves of diff_dicts and the source-change test, each in a file of its own.
#pragma once

#include "json/key.hpp"
#include "olvex/json/value.hpp"
#include "diff_cell.hpp"
#include "diff_parameter.hpp"
#include "ordered_map.hpp"

OLVEX_BEGIN_NAMESPACE

/// Parameter name -> parameter view: removed, then present in both, then added.
using DiffParameterMap = OrderedMap<json::Key, DiffParameter, json::Key::Hash>;

/// The cell diff of two notebook documents (both objects): the array of result cells, those
/// removed, then those added, then those present in both.
json::Value diff_cells(const json::Value& prev, const json::Value& current);

/// The parameter diff of two notebook documents (both objects).
DiffParameterMap diff_parameters(const json::Value& prev, const json::Value& current);

/// Whether the cell's source differs from its prev_source, line by line (TypeError naming
/// "prev_source" when that is null).
bool _cell_modified(const DiffCell& cell);

OLVEX_END_NAMESPACE
