// A MergeResult as a JSON object, for callers that read JSON (the C interface).
#pragma once

#include "olvex/json/value.hpp"
#include "olvex/notemerge/merge.hpp"

OLVEX_BEGIN_NAMESPACE

/// Everything `result` lists, apart from the merged document: {"has_conflicts", "conflicts",
/// "taken", "removed", "merged_sources", "split_off", "parameters_taken",
/// "parameters_removed"}, the conflict kinds and sides as lower-case texts ("split_off",
/// "incoming").
json::Value report_of(const MergeResult& result);

OLVEX_END_NAMESPACE
