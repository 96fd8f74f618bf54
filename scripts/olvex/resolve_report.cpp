/*
 * Turns the outcome of a notebook merge into text for the terminal: what each conflict is about,
 * why it arose, which side was taken, and what is still open. print_decisions builds its lines
 * from conflict_subject and conflict_reason, while count_left falls back on left_in when the merge
 * reports no open marks. Failures and graph warnings go to a stream the caller passes in, and
 * nothing here changes the notebook.
 */
#include "resolve_report.hpp"

#include <ostream>

#include "cli_support.hpp"
#include "notebook_lookup.hpp"
#include "decisions.hpp"
#include "exit_status.hpp"
#include "graph_check.hpp"
#include "olvex/errors.hpp"

namespace olvex::front {

// The kind is tested before the name, so a parameter is never described as a cell; the id appears
// only for a cell whose name is empty.
std::string conflict_subject(const olvex::Conflict& c) {
    const std::string name = "\"" + cli::one_line(c.name) + "\"";
    if (c.kind == ConflictKind::Parameter) return "parameter " + name;
    if (!c.name.empty()) return "cell " + name;
    return "a cell without a name (id " + cli::one_line(c.cell_id) + ")";
}

// `versions` is in the order ancestor, current, incoming. For RemovedChanged, c.side is the side
// that changed the cell, so the opposite side is the one reported as removing it.
std::string conflict_reason(const olvex::Conflict& c, const std::array<json::Value, 3>& versions) {
    const std::string changer = std::string("the ") + side_name(c.side) + " side";
    const std::string other = std::string("the ") + side_name(c.side == Side::Current ? Side::Incoming : Side::Current) + " side";
    switch (c.kind) {
        case ConflictKind::SourceRegion: return "both sides edited the same lines of its source";
        case ConflictKind::SourceUnmerged:
            return "both sides edited its source and git refused to merge the texts (a NUL byte or a huge text)";
        case ConflictKind::SplitOff: return "both sides changed it in ways that do not fit together";
        case ConflictKind::NameClash: return "two cells would bear this name";
        case ConflictKind::RemovedChanged: return other + " removed it, " + changer + " changed it";
        case ConflictKind::Parameter: {
            // The side that removed a parameter is found by looking it up in both versions, not
            // from c.side: present in current but absent from incoming reads "the incoming side
            // removed it, the current side changed it".
            const bool current = find_parameter(versions[1], c.name) != nullptr;
            const bool incoming = find_parameter(versions[2], c.name) != nullptr;
            if (current && incoming) return "both sides changed it, differently";
            return std::string(current ? "the incoming" : "the current") + " side removed it, the " +
                   (current ? "current" : "incoming") + " side changed it";
        }
    }
    return "a conflict";
}

void print_decisions(std::ostream& out, const std::string& label, const MergeResult& result,
                     const ConflictPolicy& before, const std::array<json::Value, 3>& versions) {
    // Built once before the loop, because the constructor reads all three versions.
    const ConflictNames names(versions);
    for (const olvex::Conflict& c : result.conflicts) {
        out << cli::one_line(label) << ": " << conflict_subject(c) << " (" << conflict_reason(c, versions) << "): ";
        if (!c.decided) {
            if (c.marked) {
                out << "left marked\n";
            } else if (c.kind == ConflictKind::SourceUnmerged) {
                out << "the current source stays, without the incoming changes (--take decides it)\n";
            } else {
                out << "the " << side_name(c.side) << " side's version stays (a cell without a name carries no mark; "
                    << "--take decides it)\n";
            }
            continue;
        }
        const bool parameter = c.kind == ConflictKind::Parameter;
        // Parameters are looked up by name alone, cells by every name or id a decision could have
        // used. An empty result matches neither test below, so a first decision gets no suffix.
        const std::optional<Side> earlier =
            decision_for(before, parameter, parameter ? std::vector<std::string>{c.name} : names.of(c));
        out << "took the " << side_name(c.side) << " side";
        if (earlier == c.side) out << " (decided before)";
        if (earlier && earlier != c.side) out << " (instead of the " << side_name(*earlier) << " side, as before)";
        out << "\n";
    }
}

// These conflicts are read from the notebook itself and carry where and what, unlike the merge's
// olvex::Conflict.
std::vector<Conflict> left_in(const json::Value& merged) { return find_conflicts(merged); }

std::size_t count_left(const MergeResult& result) {
    std::size_t marked = 0;
    // Undecided conflicts without a mark are not counted: one decided, one marked and one unmarked
    // give 1.
    for (const olvex::Conflict& c : result.conflicts) marked += !c.decided && c.marked ? 1 : 0;
    return marked > 0 ? marked : left_in(result.merged).size();
}

int report_failure(std::ostream& err, const std::exception& e) {
    // Tested first so that running out of memory gets a fixed message; casting the pointer yields
    // null on a mismatch instead of throwing.
    if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) {
        err << "olvex: error: out of memory\n";
        return kFailure;
    }
    err << "olvex: error: " << cli::one_line(e.what());
    if (dynamic_cast<const LayoutError*>(&e) != nullptr) {
        err << " (only pipeline notebooks can be resolved this way; resolve this file as text, then git add it)";
    }
    err << "\n";
    return kFailure;
}

// Only prints, so graph problems do not affect an exit status here.
void warn_graph(std::ostream& err, const std::string& label, const json::Value& merged) {
    for (const Conflict& p : find_graph_problems(merged)) {
        err << "olvex: warning: " << cli::one_line(label) << ": " << p.where << ": " << p.what << "\n";
    }
}

}  // namespace olvex::front
