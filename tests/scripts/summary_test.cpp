// The driver's summary line: what it says for the results a merge can have.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "olvexmerge/summary.hpp"

namespace olvex::driver {
namespace {

// Compares whole summary lines with the text expected for hand-built merge results. The table from
// cases() pairs each result and its list of marks with a line, and the one test runs summary_line
// over all of them. Conflicts made here share the id "c1" unless a case gives another, so named
// cells must be told apart by name and not by id.
Conflict conflict(ConflictKind kind, const std::string& name, Side side = Side::Current, const std::string& id = "c1",
                  bool decided = false) {
    return Conflict{kind, id, name, side, decided};
}

struct Case {
    const char* what;
    MergeResult result;
    std::vector<front::Conflict> marks;
    const char* line;
};

std::vector<Case> cases() {
    std::vector<Case> out;
    out.push_back({"nothing to do", {}, {}, "nb/a.ipynb: took nothing from the incoming side; no conflicts"});

    MergeResult busy;
    // The second cell has no name but still counts, giving "2 cells"; counts of one take the
    // singular.
    busy.taken = {{"c1", "load"}, {"c2", ""}};
    busy.parameters_taken = {"rate"};
    busy.removed = {{"c7", "old"}};
    busy.merged_sources = {{"c3", "train"}};
    busy.split_off = {{"c9", "eval"}};
    // A split-off cell and a name clash report both sides: each cell is named once.
    busy.conflicts = {conflict(ConflictKind::SplitOff, "eval", Side::Current),
                      conflict(ConflictKind::SplitOff, "eval", Side::Incoming, "c9"),
                      conflict(ConflictKind::NameClash, "load", Side::Current),
                      conflict(ConflictKind::NameClash, "load", Side::Incoming),
                      conflict(ConflictKind::Parameter, "rate", Side::Incoming, "")};
    out.push_back({"everything at once", busy, {},
                   "nb/a.ipynb: took 2 cells and 1 parameter from the incoming side, removed 1 cell as the "
                   "incoming side did, merged 1 source, split off 1 cell; conflicts in cells \"eval\", \"load\" "
                   "and parameter \"rate\""});

    MergeResult parameters_only;
    parameters_only.parameters_taken = {"a", "b"};
    parameters_only.parameters_removed = {"c", "d"};
    // The line feed in the second name must come out as a backslash and an n, or the summary would
    // break into two lines.
    parameters_only.conflicts = {conflict(ConflictKind::Parameter, "a", Side::Current, ""),
                                 conflict(ConflictKind::Parameter, "b\n", Side::Current, "")};
    out.push_back({"parameters only; names are kept to one line", parameters_only, {},
                   "nb/a.ipynb: took 2 parameters from the incoming side, removed 2 parameters as the incoming side "
                   "did; conflicts in parameters \"a\", \"b\\n\""});

    MergeResult unnamed_and_many;
    // The unnamed cell and the names a to f make seven open conflicts: five are shown, the unnamed
    // one among them, and "2 more" covers e and f. Counting the decided parameter would spoil that
    // number.
    unnamed_and_many.conflicts = {conflict(ConflictKind::SourceRegion, "", Side::Current, "7f3a")};
    for (const char* n : {"a", "b", "c", "d", "e", "f"}) {
        unnamed_and_many.conflicts.push_back(conflict(ConflictKind::RemovedChanged, n));
    }
    unnamed_and_many.conflicts.push_back(conflict(ConflictKind::Parameter, "decided", Side::Current, "", true));
    out.push_back({"an unnamed cell by its id; the first five names; decided conflicts left out", unnamed_and_many, {},
                   "nb/a.ipynb: took nothing from the incoming side; conflicts in cells id \"7f3a\", \"a\", \"b\", "
                   "\"c\", \"d\" and 2 more"});

    // The result itself is empty, so the wording comes from the marks alone: "conflict marks in"
    // replaces "no conflicts", and each place is printed as given.
    out.push_back({"marks the result does not report (the current version held them)", {},
                   {{"cell 3 \"<<< x\"", "marked"}, {"parameter \">>> r\"", "marked"}},
                   "nb/a.ipynb: took nothing from the incoming side; conflict marks in cell 3 \"<<< x\" and "
                   "parameter \">>> r\""});
    return out;
}

TEST(SummaryLine, SaysWhatTheMergeDidAndWhatIsLeft) {
    // A failing row prints its description and the loop goes on, so one run shows every row that
    // differs.
    for (const Case& c : cases()) {
        EXPECT_EQ(summary_line("nb/a.ipynb", c.result, c.marks), c.line) << c.what;
    }
}

}  // namespace
}  // namespace olvex::driver
