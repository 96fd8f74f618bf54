/*
 * Turns the outcome of a merge into one line of English. summary_line puts the path first, then
 * what_was_done, which works from the sizes of the result's lists, then what_conflicts, which
 * works from names. Small helpers do the counting, quoting and joining, and nothing is kept
 * between calls. Names appear in the order in which the merge or the conflict check listed them.
 */
#include "summary.hpp"

#include <algorithm>

#include "cli_support.hpp"

namespace olvex::driver {

namespace {

// The limit holds for each group separately, so five cells and five parameters can appear in one
// line.
constexpr std::size_t kNamesShown = 5;

std::string counted(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "a", "a and b", "a, b and c"
std::string listed(const std::vector<std::string>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Only the last item gets " and ": with three items, i = 1 adds ", " and i = 2 adds " and
        // ". An empty list gives an empty string.
        if (i > 0) out += i + 1 == items.size() ? " and " : ", ";
        out += items[i];
    }
    return out;
}

// Keeps the first occurrence and the original order, which sorting would lose: b, a, b becomes b,
// a.
std::vector<std::string> each_once(const std::vector<std::string>& names) {
    std::vector<std::string> unique;
    for (const std::string& n : names) {
        if (std::find(unique.begin(), unique.end(), n) == unique.end()) unique.push_back(n);
    }
    return unique;
}

std::string quoted(const std::string& text) { return "\"" + cli::one_line(text) + "\""; }

// "cell "a"", "cells "a", id "7f3a" and 4 more": the first few of them.
std::string named(const char* one, const char* many, const std::vector<std::string>& unique) {
    // Callers pass a non-empty list; an empty one would yield the bare plural. Seven names print
    // five, then " and 2 more".
    std::string out = unique.size() == 1 ? one : many;
    for (std::size_t i = 0; i < unique.size() && i < kNamesShown; ++i) out += (i ? ", " : " ") + unique[i];
    if (unique.size() > kNamesShown) out += " and " + std::to_string(unique.size() - kNamesShown) + " more";
    return out;
}

// Empty lists are skipped, so a count of 0 is never printed.
std::string what_was_done(const MergeResult& r) {
    std::vector<std::string> parts;
    std::vector<std::string> taken;
    if (!r.taken.empty()) taken.push_back(counted(r.taken.size(), "cell", "cells"));
    if (!r.parameters_taken.empty()) taken.push_back(counted(r.parameters_taken.size(), "parameter", "parameters"));
    if (!taken.empty()) parts.push_back("took " + listed(taken) + " from the incoming side");
    std::vector<std::string> removed;
    if (!r.removed.empty()) removed.push_back(counted(r.removed.size(), "cell", "cells"));
    if (!r.parameters_removed.empty()) removed.push_back(counted(r.parameters_removed.size(), "parameter", "parameters"));
    if (!removed.empty()) parts.push_back("removed " + listed(removed) + " as the incoming side did");
    if (!r.merged_sources.empty()) parts.push_back("merged " + counted(r.merged_sources.size(), "source", "sources"));
    if (!r.split_off.empty()) parts.push_back("split off " + counted(r.split_off.size(), "cell", "cells"));
    if (parts.empty()) return "took nothing from the incoming side";
    std::string out = parts[0];
    for (std::size_t i = 1; i < parts.size(); ++i) out += ", " + parts[i];
    return out;
}

std::string what_conflicts(const MergeResult& r, const std::vector<front::Conflict>& marks) {
    std::vector<std::string> cells, parameters;
    for (const Conflict& c : r.conflicts) {
        // A decided conflict leaves nothing to resolve and is not listed.
        if (c.decided) continue;
        if (c.kind == ConflictKind::Parameter) {
            parameters.push_back(quoted(c.name));
        } else {
            // The word "id" stays outside the quotes, so an unnamed cell cannot be confused, or
            // merged by each_once, with a cell whose name equals that id.
            cells.push_back(c.name.empty() ? "id " + quoted(c.cell_id) : quoted(c.name));
        }
    }
    // The marks are used only when the result has no undecided conflict; otherwise the names from
    // the merge take precedence.
    if (cells.empty() && parameters.empty()) {
        if (marks.empty()) return "no conflicts";
        std::vector<std::string> where;
        for (std::size_t i = 0; i < marks.size() && i < kNamesShown; ++i) where.push_back(marks[i].where);
        std::string out = "conflict marks in " + listed(where);
        if (marks.size() > kNamesShown) out += " and " + std::to_string(marks.size() - kNamesShown) + " more";
        return out;
    }
    std::vector<std::string> groups;
    // Duplicates go before the names are counted, so "more" refers to distinct names.
    if (!cells.empty()) groups.push_back(named("cell", "cells", each_once(cells)));
    if (!parameters.empty()) groups.push_back(named("parameter", "parameters", each_once(parameters)));
    return "conflicts in " + listed(groups);
}

}  // namespace

std::string summary_line(const std::string& path, const MergeResult& result, const std::vector<front::Conflict>& marks) {
    return cli::one_line(path) + ": " + what_was_done(result) + "; " + what_conflicts(result, marks);
}

}  // namespace olvex::driver
