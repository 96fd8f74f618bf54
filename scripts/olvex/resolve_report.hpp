// What olvex resolve and the merge tool tell the user about a merge: each conflict, whether it
// was decided (and for which side) or is left marked, and what is still wrong in the result.
#pragma once

#include <array>
#include <exception>
#include <iosfwd>
#include <string>
#include <vector>

#include "olvex/conflict_check.hpp"
#include "olvex/notemerge/merge.hpp"

namespace olvex::front {

/// `cell "train"`, `parameter "rate"`, or `a cell without a name (id ...)`.
std::string conflict_subject(const olvex::Conflict& conflict);

/// What the conflict is, in a few words ("both sides edited the same lines of its source").
/// `versions` (ancestor, current, incoming) tell which side removed a parameter.
std::string conflict_reason(const olvex::Conflict& conflict, const std::array<json::Value, 3>& versions);

/// One line per conflict of `result` ("<label>: cell "train" (...): took the incoming side"),
/// saying which were decided already by `before`.
void print_decisions(std::ostream& out, const std::string& label, const MergeResult& result,
                     const ConflictPolicy& before, const std::array<json::Value, 3>& versions);

/// What is left to resolve in a merged notebook: the conflicts that the merge left marked, as
/// the leftover check finds them in the document.
std::vector<Conflict> left_in(const json::Value& merged);

/// How many conflicts a merge left for the user: those it lists as marked, or, when it lists
/// none, the marks that the leftover check still finds in the result (marks that a version
/// itself brought along).
std::size_t count_left(const MergeResult& result);

/// Prints the error that ended a run as one line, with what to do when a version is not a
/// pipeline notebook; returns the exit status of a failure.
int report_failure(std::ostream& err, const std::exception& e);

/// Warnings about the pipeline graph of a merged notebook, one line each, to standard error.
void warn_graph(std::ostream& err, const std::string& label, const json::Value& merged);

}  // namespace olvex::front
