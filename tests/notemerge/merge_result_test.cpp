// The MergeResult of a merge: each row merges three small notebooks in memory and gives what
// the result must list — the conflicts in the order met, the cells taken from the incoming
// version, removed, merged and split off, the parameters taken and removed.
#include <gtest/gtest.h>

#include "notebook_builder.hpp"

namespace olvex::test {
namespace {

// Merges small notebooks built in memory and compares the MergeResult, flattened to short strings,
// with literal expectations. Table rows go through merge(), which hands deep copies and a new id
// counter to merge_documents, and one parameterized body then checks the result's lists and
// has_conflicts(). Further tests run a source that git refuses under different policies and worker
// counts, and check that merge_files leaves on disk the same document that it returns.
const char* kind_name(ConflictKind kind) {
    switch (kind) {
        case ConflictKind::SourceRegion: return "SourceRegion";
        case ConflictKind::SplitOff: return "SplitOff";
        case ConflictKind::NameClash: return "NameClash";
        case ConflictKind::RemovedChanged: return "RemovedChanged";
        case ConflictKind::Parameter: return "Parameter";
        case ConflictKind::SourceUnmerged: return "SourceUnmerged";
    }
    // Reached only by a value that no case above covers. The switch has no default, so a compiler
    // that warns about unhandled enumerators can point at a kind added later.
    return "?";
}

// "Kind cell 'name' side [marked] [decided] [other=id] [other_name='n']"
std::string describe(const Conflict& c) {
    // These parts are printed even when empty, so the expected strings have to show the gaps. A
    // parameter conflict has an empty cell_id, which leaves two spaces: "Parameter  'both'
    // incoming marked".
    std::string s = std::string(kind_name(c.kind)) + " " + c.cell_id + " '" + c.name + "' " +
                    (c.side == Side::Current ? "current" : "incoming");
    // The optional parts appear only when they are set, so an expected string without "marked"
    // also asserts that the flag is false.
    if (c.marked) s += " marked";
    if (c.decided) s += " decided";
    if (!c.other_cell_id.empty()) s += " other=" + c.other_cell_id;
    if (!c.other_name.empty()) s += " other_name='" + c.other_name + "'";
    return s;
}

// Writes each cell as "id:name" in list order, so comparing the vectors checks the order too. A
// cell without a name ends at the colon, as in "new-1:".
std::vector<std::string> describe(const std::vector<CellRef>& cells) {
    std::vector<std::string> out;
    for (const CellRef& c : cells) out.push_back(c.cell_id + ":" + c.name);
    return out;
}

// The {} initializers let a row name just the lists it fills. A list left out is still compared,
// and must be empty.
struct Expected {
    std::vector<std::string> conflicts{}, taken{}, removed{}, merged_sources{}, split_off{}, parameters_taken{},
        parameters_removed{};
};

// The documents stand in the order base, current, incoming, the same order in which
// merge_documents takes them.
struct Row {
    const char* what;
    Value base, current, incoming;
    Expected expected;
};

// googletest finds this overload by argument-dependent lookup and prints the description for a
// failing row instead of its raw bytes.
void PrintTo(const Row& r, std::ostream* os) { *os << r.what; }

MergeResult merge(const Row& r) {
    // Each call makes its own counter, so the first identity drawn in a row is "new-1" whatever
    // rows ran before it. The deep copies keep the shared test parameter apart from whatever the
    // merge does to its input.
    return merge_documents(r.base.deep_copy(), r.current.deep_copy(), r.incoming.deep_copy(), "nb.ipynb",
                           MergeOptions{.new_id = counting_ids()});
}

// Holds no state; it only carries the row. The instantiations register as "Cells/Result" and
// "Parameters/Result", so the plain TEST cases named Result below form a suite of their own and
// can use another fixture class.
class Result : public testing::TestWithParam<Row> {};

TEST_P(Result, ListsWhatTheMergeDid) {
    const Row& r = GetParam();
    const MergeResult result = merge(r);
    std::vector<std::string> conflicts;
    for (const Conflict& c : result.conflicts) conflicts.push_back(describe(c));
    EXPECT_EQ(conflicts, r.expected.conflicts);
    EXPECT_EQ(describe(result.taken), r.expected.taken);
    EXPECT_EQ(describe(result.removed), r.expected.removed);
    EXPECT_EQ(describe(result.merged_sources), r.expected.merged_sources);
    EXPECT_EQ(describe(result.split_off), r.expected.split_off);
    EXPECT_EQ(result.parameters_taken, r.expected.parameters_taken);
    EXPECT_EQ(result.parameters_removed, r.expected.parameters_removed);
    // No row here sets a policy, so a listed conflict is an undecided one and the flag must agree
    // with the list being non-empty.
    EXPECT_EQ(result.has_conflicts(), !r.expected.conflicts.empty());
}

// The shared ancestor of the source rows. Edits to the first and last line leave "b" between them
// and merge to A, b, C, while two different edits of the middle line collide.
const std::vector<std::string> kAbc = {"a\n", "b\n", "c\n"};

Value nb(const std::vector<C>& cells, const std::string& parameters = "[]") { return notebook(cells, parameters); }

// Added cells are expected ahead of the cells already there: a new n1 and a changed c1 give taken
// = n1, c1, and a clash on n1 precedes the source region in c1. A split leaves the current version
// under the old id and gives the incoming one a fresh id. When current names c1 "load" and
// incoming edits its source, c1 stays 'load' and the unnamed incoming version is listed as
// "new-1:".
INSTANTIATE_TEST_SUITE_P(Cells, Result, testing::Values(
    Row{"nothing changed",
        nb({C("c1").name("A")}), nb({C("c1").name("A")}), nb({C("c1").name("A")}), {}},
    Row{"incoming alone changed a cell, removed one and added one",
        nb({C("c1").name("A").src({"x\n"}), C("c2").name("B")}), nb({C("c1").name("A").src({"x\n"}), C("c2").name("B")}),
        nb({C("c1").name("A").src({"y\n"}), C("n1").name("N")}),
        {.taken = {"n1:N", "c1:A"}, .removed = {"c2:B"}}},
    Row{"an added cell clashes with a current cell's name",
        nb({C("c1").name("A")}), nb({C("c1").name("A")}), nb({C("c1").name("A"), C("n1").name("A")}),
        {.conflicts = {"NameClash n1 'A' incoming marked other=c1"}}},
    Row{"a taken incoming version clashes with another cell's name",
        nb({C("c1").name("A"), C("c2").name("X")}), nb({C("c1").name("A"), C("c2").name("B")}),
        nb({C("c1").name("B"), C("c2").name("X")}),
        {.conflicts = {"NameClash c1 'B' incoming marked other=c2"}}},
    Row{"current removed what incoming changed, named and unnamed",
        nb({C("c1"), C("c2").name("B").src({"1\n"}), C("c3").src({"1\n"})}), nb({C("c1")}),
        nb({C("c1"), C("c2").name("B").src({"2\n"}), C("c3").src({"2\n"})}),
        {.conflicts = {"RemovedChanged c2 'B' incoming marked", "RemovedChanged c3 '' incoming"}}},
    Row{"current changed what incoming removed",
        nb({C("c1").name("A").src({"1\n"}), C("c2")}), nb({C("c1").name("A").src({"2\n"}), C("c2")}), nb({C("c2")}),
        {.conflicts = {"RemovedChanged c1 'A' current marked"}}},
    Row{"both edited the source apart: merged, no conflict",
        nb({C("c1").name("A").src(kAbc)}), nb({C("c1").name("A").src({"A\n", "b\n", "c\n"})}),
        nb({C("c1").name("A").src({"a\n", "b\n", "C\n"})}),
        {.merged_sources = {"c1:A"}}},
    Row{"both edited the same line: a source region, the name without the mark an added cell gave it",
        nb({C("c1").name("A").src(kAbc)}), nb({C("c1").name("A").src({"a\n", "B1\n", "c\n"})}),
        nb({C("c1").name("A").src({"a\n", "B2\n", "c\n"}), C("n1").name("A")}),
        {.conflicts = {"NameClash n1 'A' incoming marked other=c1", "SourceRegion c1 'A' incoming marked"},
         .merged_sources = {"c1:A"}}},
    Row{"renamed here, source edited there: split off, both marked",
        nb({C("c1").name("train").src({"1\n"})}), nb({C("c1").name("train").src({"2\n"})}),
        nb({C("c1").name("tr").src({"1\n"})}),
        {.conflicts = {"SplitOff c1 'train' incoming marked other=new-1 other_name='tr'"}, .split_off = {"new-1:tr"}}},
    Row{"named on one side only: split off unmarked",
        nb({C("c1").src({"1\n"})}), nb({C("c1").name("load").src({"1\n"})}), nb({C("c1").src({"2\n"})}),
        {.conflicts = {"SplitOff c1 'load' incoming other=new-1"}, .split_off = {"new-1:"}}},
    Row{"source regions take their places among the other conflicts, in visiting order",
        nb({C("c1").name("A").src(kAbc), C("c2").name("B").src({"1\n"}), C("c3").name("C").src(kAbc)}),
        nb({C("c1").name("A").src({"a\n", "1\n", "c\n"}), C("c2").name("B").src({"2\n"}),
            C("c3").name("C").src({"a\n", "1\n", "c\n"})}),
        nb({C("c1").name("A").src({"a\n", "2\n", "c\n"}), C("c3").name("C").src({"a\n", "2\n", "c\n"})}),
        {.conflicts = {"SourceRegion c1 'A' incoming marked", "RemovedChanged c2 'B' current marked",
                       "SourceRegion c3 'C' incoming marked"},
         .merged_sources = {"c1:A", "c3:C"}}}));

// The value is 1 throughout the ancestor, so a 2 or 3 in either side's list below is a change made
// by that side, and a name absent there is a removal.
const char* kParams = R"([{"name": "same", "value": 1}, {"name": "inc", "value": 1}, {"name": "gone", "value": 1},
                          {"name": "both", "value": 1}, {"name": "cur_rm", "value": 1}, {"name": "inc_rm", "value": 1}])";

// Incoming alone changes "inc" and adds "new", so both are taken, and it alone drops the untouched
// "gone". "both" becomes 2 and 3, and "added" arrives as 1 and 2, so these conflict. A removal
// against a change is reported on the side that kept the parameter: current for "inc_rm", incoming
// for "cur_rm". "same" appears in no list.
INSTANTIATE_TEST_SUITE_P(Parameters, Result, testing::Values(
    Row{"each way a parameter merges",
        nb({}, kParams),
        nb({}, R"([{"name": "same", "value": 1}, {"name": "inc", "value": 1}, {"name": "gone", "value": 1},
                  {"name": "both", "value": 2}, {"name": "inc_rm", "value": 2}, {"name": "added", "value": 1}])"),
        nb({}, R"([{"name": "same", "value": 1}, {"name": "inc", "value": 2}, {"name": "both", "value": 3},
                  {"name": "cur_rm", "value": 2}, {"name": "added", "value": 2}, {"name": "new", "value": 1}])"),
        {.conflicts = {"Parameter  'both' incoming marked", "Parameter  'inc_rm' current marked",
                       "Parameter  'cur_rm' incoming marked", "Parameter  'added' incoming marked"},
         .parameters_taken = {"inc", "new"}, .parameters_removed = {"gone"}}}));

// git merge-file refuses texts that hold a NUL byte and keeps the current file: the merge
// keeps the current source too, but lists the conflict (nothing in the notebook marks it),
// and a policy decides it like a conflict region, with the whole text of its side.
TEST(Result, SourcesGitRefusesToMergeAreAnUnmarkedConflict) {
    // The length is needed: built from the literal alone, the string would end at the NUL and be
    // empty.
    const std::string nul("\0", 1);
    const Value base = nb({C("c1").name("A").src({"x = 1\n", nul})});
    const Value current = nb({C("c1").name("A").src({"x = 2\n", nul})});
    // Both sides now differ from the ancestor, current in the first line and incoming after the
    // NUL, so neither source can simply be taken over.
    const Value incoming = nb({C("c1").name("A").src({"x = 1\n", nul, "y\n"})});
    struct Case {
        std::optional<Policy> policy;
        std::vector<std::string> source;
        std::string conflict;
    };
    // The expected source is the text cut after line feeds, not the array as it was given.
    // Incoming has three items, but its NUL has no line feed and joins the next one, which leaves
    // "x = 1\n" and NUL + "y\n". With a policy, the conflict names the side whose text was used.
    const Case cases[] = {
        {std::nullopt, {"x = 2\n", nul}, "SourceUnmerged c1 'A' incoming"},
        {Policy::TakeCurrent, {"x = 2\n", nul}, "SourceUnmerged c1 'A' current decided"},
        {Policy::TakeIncoming, {"x = 1\n", nul + "y\n"}, "SourceUnmerged c1 'A' incoming decided"},
    };
    for (const Case& c : cases) {
        // The outcome must not depend on how many workers share the merge, so every case runs with
        // one and with four.
        for (const unsigned workers : {1u, 4u}) {
            SCOPED_TRACE(c.conflict + ", workers " + std::to_string(workers));
            MergeOptions options{.new_id = counting_ids(), .workers = workers};
            if (c.policy) options.policy.others = *c.policy;
            const MergeResult r =
                merge_documents(base.deep_copy(), current.deep_copy(), incoming.deep_copy(), "nb.ipynb", options);
            // Fatal on purpose, because the next line indexes the first conflict.
            ASSERT_EQ(r.conflicts.size(), 1u);
            EXPECT_EQ(describe(r.conflicts[0]), c.conflict);
            // A conflict decided by a policy stays in the list but no longer counts for
            // has_conflicts().
            EXPECT_EQ(r.has_conflicts(), !c.policy.has_value());
            Value expected = Value::array();
            for (const std::string& line : c.source) expected.as_array().emplace_back(line);
            EXPECT_EQ(json::to_text(r.merged.as_object().at("cells").as_array().at(0).as_object().at("source")), json::to_text(expected));
        }
    }
}

TEST(Result, MergeFilesWritesTheMergedDocumentItReturns) {
    TempDir dir;
    const Value base = nb({C("c1").name("A").src(kAbc)}, R"([{"name": "p", "value": 1}])");
    const Value current = nb({C("c1").name("A").src({"a\n", "1\n", "c\n"})}, R"([{"name": "p", "value": 2}])");
    const Value incoming = nb({C("c1").name("A").src({"a\n", "2\n", "c\n"})}, R"([{"name": "p", "value": 3}])");
    write_text(dir.file("base"), json::to_text(base));
    write_text(dir.file("current"), json::to_text(current));
    write_text(dir.file("incoming"), json::to_text(incoming));
    // The current file is both input and output here. The Value objects were only serialized, so
    // they still hold the original versions for the second merge below.
    const MergeResult result = merge_files(dir.file("base"), dir.file("current"), dir.file("incoming"), "nb.ipynb");
    EXPECT_EQ(read_text(dir.file("current")), json::to_text(result.merged));
    // One conflict is the source region on the middle line, the other is parameter "p", changed
    // from 1 to 2 and to 3.
    EXPECT_EQ(result.conflicts.size(), 2u);
    const MergeResult in_memory = merge_documents(base, current, incoming, "nb.ipynb");
    EXPECT_EQ(json::to_text(in_memory.merged), json::to_text(result.merged));
}

}  // namespace
}  // namespace olvex::test
