/*
 * Builds a JSON object from a MergeResult, walking its lists once and writing their entries in the
 * order the result holds them. Enum values go through text helpers and cell references through a
 * shared one, so the same kind of data has the same shape under every key. The result is only
 * read.
 */
#include "report.hpp"

OLVEX_BEGIN_NAMESPACE

using json::Value;

namespace {

const char* kind_text(ConflictKind kind) {
    switch (kind) {
        case ConflictKind::SourceRegion: return "source_region";
        case ConflictKind::SplitOff: return "split_off";
        case ConflictKind::NameClash: return "name_clash";
        case ConflictKind::RemovedChanged: return "removed_changed";
        case ConflictKind::Parameter: return "parameter";
        case ConflictKind::SourceUnmerged: return "source_unmerged";
    }
    // Reached only by a value outside the cases above; with no default label, compilers can warn
    // when a new enumerator lacks a text.
    return "unknown";
}

const char* side_text(Side side) { return side == Side::Current ? "current" : "incoming"; }

// An empty list gives an empty array, so the key using it is still present.
Value cells(const std::vector<CellRef>& refs) {
    Value out = Value::array();
    for (const CellRef& r : refs) out.as_array().push_back(Value::object({{"cell_id", r.cell_id}, {"name", r.name}}));
    return out;
}

Value texts(const std::vector<std::string>& items) {
    Value out = Value::array();
    for (const std::string& t : items) out.as_array().emplace_back(t);
    return out;
}

}  // namespace

Value report_of(const MergeResult& result) {
    Value conflicts = Value::array();
    for (const Conflict& c : result.conflicts) {
        // Every kind gets the same eight keys, so readers need not check the kind before looking
        // one up.
        conflicts.as_array().push_back(Value::object({{"kind", kind_text(c.kind)},
                                                      {"cell_id", c.cell_id},
                                                      {"name", c.name},
                                                      {"side", side_text(c.side)},
                                                      {"decided", c.decided},
                                                      {"marked", c.marked},
                                                      {"other_cell_id", c.other_cell_id},
                                                      {"other_name", c.other_name}}));
    }
    // The flag comes from the result itself, not from the length of the array built above.
    return Value::object({{"has_conflicts", result.has_conflicts()},
                          {"conflicts", conflicts},
                          {"taken", cells(result.taken)},
                          {"removed", cells(result.removed)},
                          {"merged_sources", cells(result.merged_sources)},
                          {"split_off", cells(result.split_off)},
                          {"parameters_taken", texts(result.parameters_taken)},
                          {"parameters_removed", texts(result.parameters_removed)}});
}

OLVEX_END_NAMESPACE
