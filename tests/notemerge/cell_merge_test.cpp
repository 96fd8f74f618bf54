// Whole merges of small notebooks: cells that one branch removed or added, cells that the
// current version kept, and cells that both branches changed. Each row gives the three
// versions and the cells that the written notebook must hold, compared as JSON.
#include <gtest/gtest.h>

#include "notebook_builder.hpp"
#include "olvex/errors.hpp"

namespace olvex::test {
namespace {

// Runs three versions of a notebook through the merge and compares the cells that come out. The
// scenario rows feed one parameterized test, which builds the notebooks, merges them and completes
// the expected cells before comparing. The tests after the rows call the file or document merge
// directly where a row cannot express the case, such as an empty file or a merge that must fail. A
// file merge reads the current version from the same path that it writes the result to, so each
// run sets up its own files.
struct Scenario {
    // Identifies the row in failure messages, so it states the situation and the expected outcome.
    const char* what;
    // An empty list stands for a notebook without cells, as in the rows where the incoming branch
    // removed the only one. Cells are matched across versions by id, not by position or name.
    std::vector<C> base, current, incoming;
    // Order counts: cells of the current version come first in their own order, a split-off cell
    // directly follows the one it came from, and cells brought in from the incoming branch are
    // appended. In names, "<<< " marks the current side of a clash and ">>> " the incoming side.
    // Ids such as "new-1" and "new-2" are given out by counting, two for each split-off cell: one
    // in the canvas and one at the top level.
    std::vector<C> expected;
};

// The test framework finds this overload by argument lookup and shows a row by its description
// instead of printing its raw contents.
void PrintTo(const Scenario& s, std::ostream* os) { *os << s.what; }

class CellMerge : public testing::TestWithParam<Scenario> {};

TEST_P(CellMerge, WritesTheExpectedCells) {
    const Scenario& s = GetParam();
    MergeRun run;
    const Value merged = run.run(notebook(s.base), notebook(s.current), notebook(s.incoming));
    // The parent clean-up gives every named cell of the result a "parents" list.
    Value expected = Value::array();
    // Each cell is taken by copy because the loop may add a member to it, and the row itself is
    // const.
    for (C c : s.expected) {
        // Built only to inspect the canvas. The cell is turned into JSON again after a possible
        // change, so that the added list is part of the expected value.
        const Value cell = c.json();
        const json::Object& canvas = cell.as_object().at("metadata").as_object().at("canvas").as_object();
        const Value* name = canvas.find("name");
        // Completes a row only where the clean-up would act: the name must exist and not be empty,
        // and parents that the row spells out are kept. For example, the row that ends with the
        // name "" expects no "parents" member, while a cell named "A" without parents gets an
        // empty list.
        if (name != nullptr && !name->as_string().empty() && !canvas.contains("parents")) c.parents("[]");
        expected.as_array().push_back(c.json());
    }
    // Values are compared, so the order of members within a cell does not matter, but the order of
    // the cells does. Both texts are printed because a difference is hard to find from the
    // description alone.
    EXPECT_TRUE(cells_of(merged) == expected) << s.what << "\n  got:      " << json::to_text(cells_of(merged))
                                              << "\n  expected: " << json::to_text(expected);
}

// Three lines let the branches edit the first and the last one with an unchanged line between
// them. With "A" on the current side and "C" on the incoming side, the merged source is "A", "b",
// "C" without a conflict. A row that needs a conflict uses a single line instead, so that both
// edits meet.
const std::vector<std::string> kAbc = {"a\n", "b\n", "c\n"};

// Cells that exist on one side only.
INSTANTIATE_TEST_SUITE_P(OneSided, CellMerge, testing::Values(
    Scenario{"both branches removed the cell",
             {C("c1").name("A"), C("c2").name("B")}, {C("c1").name("A")}, {C("c1").name("A")},
             {C("c1").name("A")}},
    Scenario{"current removed, incoming left it unchanged: removal stands",
             {C("c1").name("A"), C("c2").name("B")}, {C("c1").name("A")}, {C("c1").name("A"), C("c2").name("B")},
             {C("c1").name("A")}},
    Scenario{"current removed, incoming changed the source: back at the end, marked",
             {C("c1").name("A"), C("c2").name("B").src({"y = 1\n"})}, {C("c1").name("A")},
             {C("c2").name("B").src({"y = 2\n"}), C("c1").name("A")},
             {C("c1").name("A"), C("c2").name(">>> B").src({"y = 2\n"})}},
    Scenario{"current removed, incoming changed only the outputs: back as well",
             {C("c1"), C("c2").name("B").outputs("[]")}, {C("c1")}, {C("c1"), C("c2").name("B").outputs(R"(["o"])")},
             {C("c1"), C("c2").name(">>> B").outputs(R"(["o"])")}},
    Scenario{"an unnamed cell brought back is not marked",
             {C("c1"), C("c2").src({"y\n"})}, {C("c1")}, {C("c1"), C("c2").src({"z\n"})},
             {C("c1"), C("c2").src({"z\n"})}},
    Scenario{"added with a new name: appended unmarked",
             {C("c1").name("A")}, {C("c1").name("A")}, {C("n1").name("N"), C("c1").name("A")},
             {C("c1").name("A"), C("n1").name("N")}},
    Scenario{"added with the name of a current cell: both marked",
             {C("c1").name("A")}, {C("c1").name("A")}, {C("c1").name("A"), C("n1").name("A").src({"new\n"})},
             {C("c1").name("<<< A"), C("n1").name(">>> A").src({"new\n"})}},
    Scenario{"two added cells of one new name do not clash with each other",
             {C("c1").name("A")}, {C("c1").name("A")}, {C("c1").name("A"), C("n1").name("N"), C("n2").name("N")},
             {C("c1").name("A"), C("n1").name("N"), C("n2").name("N")}},
    Scenario{"added cell takes the name of a cell the incoming branch removed: the mark keeps that cell",
             {C("c1").name("A")}, {C("c1").name("A")}, {C("n1").name("A")},
             {C("c1").name("<<< A"), C("n1").name(">>> A")}},
    Scenario{"an added unnamed cell never clashes",
             {C("c1")}, {C("c1")}, {C("c1"), C("n1")},
             {C("c1"), C("n1")}}));

// Cells that the ancestor and the current version hold.
INSTANTIATE_TEST_SUITE_P(Kept, CellMerge, testing::Values(
    Scenario{"current changed, incoming removed: named cell stays marked",
             {C("c1").name("A").src({"x = 1\n"})}, {C("c1").name("A").src({"x = 2\n"})}, {},
             {C("c1").name("<<< A").src({"x = 2\n"})}},
    Scenario{"current changed, incoming removed: unnamed cell stays unmarked",
             {C("c1").src({"x = 1\n"})}, {C("c1").src({"x = 2\n"})}, {},
             {C("c1").src({"x = 2\n"})}},
    Scenario{"current changed, incoming unchanged: current stays",
             {C("c1").name("A").src({"x = 1\n"})}, {C("c1").name("A").src({"x = 2\n"})}, {C("c1").name("A").src({"x = 1\n"})},
             {C("c1").name("A").src({"x = 2\n"})}},
    Scenario{"current changed, incoming changed only the outputs: current stays with its outputs",
             {C("c1").name("A").src({"x = 1\n"}).outputs("[]")}, {C("c1").name("A").src({"x = 2\n"}).outputs("[]")},
             {C("c1").name("A").src({"x = 1\n"}).outputs("[1]")},
             {C("c1").name("A").src({"x = 2\n"}).outputs("[]")}},
    Scenario{"current unchanged, incoming removed: cell removed",
             {C("c1").name("A"), C("c2").name("B")}, {C("c1").name("A"), C("c2").name("B")}, {C("c2").name("B")},
             {C("c2").name("B")}},
    Scenario{"a removed cell's incoming twin gets its plain name back",
             {C("c1").name("X").src({"a\n"}), C("c2").name("X").src({"b\n"})}, {C("c1").name("X").src({"a\n"})},
             {C("c2").name("X").src({"b2\n"})},
             {C("c2").name("X").src({"b2\n"})}},
    Scenario{"neither branch changed anything but outputs: current outputs kept",
             {C("c1").name("A").outputs(R"(["base"])")}, {C("c1").name("A").outputs(R"(["cur"])").exec(4)},
             {C("c1").name("A").outputs(R"(["inc"])").exec(9)},
             {C("c1").name("A").outputs(R"(["cur"])").exec(4)}},
    Scenario{"current unchanged, incoming changed: incoming version whole, in place",
             {C("c1").name("A").src({"x1\n"}), C("c2").name("B")},
             {C("c1").name("A").src({"x1\n"}).exec(3).outputs(R"(["cur"])"), C("c2").name("B")},
             {C("c2").name("B"), C("c1").name("A").src({"x2\n"}).outputs(R"(["inc"])")},
             {C("c1").name("A").src({"x2\n"}).outputs(R"(["inc"])"), C("c2").name("B")}},
    Scenario{"incoming gives a kept cell the name of another cell: both marked",
             {C("c1").name("A"), C("c2").name("B")}, {C("c1").name("A"), C("c2").name("B")},
             {C("c1").name("B"), C("c2").name("B")},
             {C("c1").name(">>> B"), C("c2").name("<<< B")}},
    Scenario{"a cell marked by an earlier visit counts as changed by the current branch",
             {C("c1").name("A"), C("c2").name("B").src({"y1\n"})}, {C("c1").name("A"), C("c2").name("B").src({"y1\n"})},
             {C("c1").name("B"), C("c2").name("B").src({"y2\n"})},
             {C("c1").name(">>> B"), C("c2").name("<<< B").src({"y2\n"})}},
    Scenario{"a name taken over from incoming by an earlier visit clashes with a later one",
             {C("c1").name("A"), C("c2").name("B")}, {C("c1").name("A"), C("c2").name("B")},
             {C("c1").name("N"), C("c2").name("N")},
             {C("c1").name(">>> N"), C("c2").name(">>> N")}},
    Scenario{"an unnamed cell removed by incoming renames a cell literally named '>>> '",
             {C("c1"), C("c2").name(">>> ")}, {C("c1"), C("c2").name(">>> ")}, {C("c2").name(">>> ")},
             {C("c2").name("")}}));

// Cells that both branches changed.
INSTANTIATE_TEST_SUITE_P(BothChanged, CellMerge, testing::Values(
    Scenario{"header colour only, sources changed: sources merged, current colour kept",
             {C("c1").name("A").color("red").src(kAbc)}, {C("c1").name("A").color("red").src({"A\n", "b\n", "c\n"})},
             {C("c1").name("A").color("blue").src({"a\n", "b\n", "C\n"})},
             {C("c1").name("A").color("red").src({"A\n", "b\n", "C\n"})}},
    Scenario{"header colour and another member: nothing taken over",
             {C("c1").name("A").color("red").src(kAbc)}, {C("c1").name("A").color("red").src({"A\n"})},
             {C("c1").name("A").color("blue").src(kAbc).top("foo", 1)},
             {C("c1").name("A").color("red").src({"A\n"})}},
    Scenario{"comments and header colour: new comments added once, sources merged",
             {C("c1").name("A").color("red").comments(R"(["x"])").src(kAbc)},
             {C("c1").name("A").color("red").comments(R"(["x", "y"])").src({"A\n", "b\n", "c\n"})},
             {C("c1").name("A").color("blue").comments(R"(["x", "p", "y", "q", "p"])").src({"a\n", "b\n", "C\n"})},
             {C("c1").name("A").color("red").comments(R"(["x", "y", "p", "q"])").src({"A\n", "b\n", "C\n"})}},
    Scenario{"comments that the ancestor lacked: all added, source kept when incoming left it",
             {C("c1").name("A").src(kAbc)}, {C("c1").name("A").src({"A\n"})},
             {C("c1").name("A").comments(R"([{"by": "ann"}, "p"])").src(kAbc)},
             {C("c1").name("A").comments(R"([{"by": "ann"}, "p"])").src({"A\n"})}},
    Scenario{"other canvas change, neither named: sources merged, canvas change dropped",
             {C("c1").src(kAbc)}, {C("c1").src({"A\n", "b\n", "c\n"})},
             {C("c1").canvas("foo", 1).src({"a\n", "b\n", "C\n"})},
             {C("c1").src({"A\n", "b\n", "C\n"})}},
    Scenario{"incoming renamed a named cell, current changed its source: split off, both marked",
             {C("c1").name("A").src({"s\n"}), C("c9")}, {C("c1").name("A").src({"s2\n"}), C("c9")},
             {C("c1").name("A2").src({"s\n"}), C("c9")},
             {C("c1").name("<<< A").src({"s2\n"}), C("new-1").name(">>> A2").src({"s\n"}).top("id", "new-2"), C("c9")}},
    Scenario{"incoming named an unnamed cell: split off unmarked",
             {C("c1").src({"s\n"})}, {C("c1").src({"s2\n"})}, {C("c1").name("N").src({"s\n"})},
             {C("c1").src({"s2\n"}), C("new-1").name("N").src({"s\n"}).top("id", "new-2")}},
    Scenario{"current named an unnamed cell, incoming changed the source: split off unmarked",
             {C("c1").src({"s\n"})}, {C("c1").name("A").src({"s\n"})}, {C("c1").src({"s3\n"})},
             {C("c1").name("A").src({"s\n"}), C("new-1").src({"s3\n"}).top("id", "new-2")}},
    Scenario{"both named, no canvas change, same line edited: conflict region with labels",
             {C("c1").name("A").src({"x = 1\n"})}, {C("c1").name("A").src({"x = 2\n"})}, {C("c1").name("A").src({"x = 3\n"})},
             {C("c1").name("A").src({"<<<<<<< nb.ipynb-current\n", "x = 2\n", "=======\n", "x = 3\n", ">>>>>>> nb.ipynb-incoming\n"})}},
    Scenario{"neither named, only another member changed: current source as the merge returns it",
             {C("c1").src({"a\n", "b"})}, {C("c1").src({"a\n", "B"})}, {C("c1").src({"a\n", "b"}).top("foo", true)},
             {C("c1").src({"a\n", "B"})}},
    Scenario{"two split-off cells each follow their own cell",
             {C("c1").name("A"), C("c2").name("B")}, {C("c1").name("A").src({"1\n"}), C("c2").name("B").src({"2\n"})},
             {C("c1").name("A1"), C("c2").name("B1")},
             {C("c1").name("<<< A").src({"1\n"}), C("new-1").name(">>> A1").top("id", "new-2"),
              C("c2").name("<<< B").src({"2\n"}), C("new-3").name(">>> B1").top("id", "new-4")}}));

// The same change on both branches is no conflict: the cell stays as both made it, once.
INSTANTIATE_TEST_SUITE_P(SameChange, CellMerge, testing::Values(
    Scenario{"both renamed the cell to eval",
             {C("c1").name("train"), C("c2").name("B")}, {C("c1").name("eval"), C("c2").name("B")},
             {C("c1").name("eval"), C("c2").name("B")},
             {C("c1").name("eval"), C("c2").name("B")}},
    Scenario{"both gave it the same parents, shown under other names",
             {C("c1").name("A"), C("c2").name("B")},
             {C("c1").name("A"), C("c2").name("B").parents(R"([{"id": "c1", "name": "A"}])")},
             {C("c1").name("A"), C("c2").name("B").parents(R"([{"id": "c1", "name": "old A"}])")},
             {C("c1").name("A"), C("c2").name("B").parents(R"([{"id": "c1"}])")}},
    Scenario{"both made the same edit and ran it: the current outputs stay",
             {C("c1").name("A").src({"x = 1\n"}).outputs("[]")},
             {C("c1").name("A").src({"x = 2\n"}).outputs(R"(["cur"])").exec(3)},
             {C("c1").name("A").src({"x = 2\n"}).outputs(R"(["inc"])").exec(7)},
             {C("c1").name("A").src({"x = 2\n"}).outputs(R"(["cur"])").exec(3)}},
    Scenario{"a different header colour is a different change: the colour of the current version is kept",
             {C("c1").name("A").color("red")}, {C("c1").name("eval").color("red")}, {C("c1").name("eval").color("blue")},
             {C("c1").name("<<< eval").color("red"), C("new-1").name(">>> eval").color("blue").top("id", "new-2")}},
    Scenario{"both added the same cell, run apart",
             {C("c1")}, {C("c1"), C("n1").name("N").outputs(R"(["cur"])")},
             {C("c1"), C("n1").name("N").outputs(R"(["inc"])").exec(2)},
             {C("c1"), C("n1").name("N").outputs(R"(["cur"])")}},
    Scenario{"both added the same cell, its parents shown under other names",
             {C("c1").name("A")}, {C("c1").name("A"), C("n1").src({"x\n"}).parents(R"([{"id": "c1", "name": "A"}])")},
             {C("c1").name("A"), C("n1").src({"x\n"}).parents(R"([{"id": "c1", "name": "a"}])")},
             {C("c1").name("A"), C("n1").src({"x\n"}).parents(R"([{"id": "c1", "name": "A"}])")}}));

TEST(CellMergeAncestor, AnEmptyAncestorFileIsANotebookWithoutCellsOrParameters) {
    // git's add/add: both branches created the notebook; the ancestor file is empty.
    for (const std::string ancestor : {"", " \n\t\r\n"}) {
        // A new run for each ancestor, since the merge replaces the current file and a second pass
        // would otherwise start from the first result.
        MergeRun run;
        // Written as raw text because no notebook value can stand for an empty file; the second
        // pass checks that JSON white space alone is treated the same way.
        write_text(run.dir.file("base.ipynb"), ancestor);
        // With no ancestor, everything here counts as added by the current branch. "load" and the
        // parameter "lr" will meet a namesake from the other side, while "train" will not.
        write_text(run.current_path, json::to_text(notebook({C("a").name("load"), C("b").name("train")},
                                                            R"([{"name": "lr", "value": 1}])")));
        // The cell "c" shares only its name with the current "a", and "lr" has another value, so
        // both are clashes. "plot" and "k" are new without any clash.
        write_text(run.dir.file("incoming.ipynb"), json::to_text(notebook({C("c").name("load"), C("d").name("plot")},
                                                                          R"([{"name": "lr", "value": 2}, {"name": "k", "value": 3}])")));
        // Calls the file merge directly and supplies counting ids, so any id that the merge draws
        // would be predictable.
        const MergeResult result = merge_files(run.dir.file("base.ipynb"), run.current_path, run.dir.file("incoming.ipynb"),
                                               "nb.ipynb", MergeOptions{.new_id = counting_ids()});
        // The result is read back from the current path, which shows that the merge wrote the file
        // and not just its return value.
        const Value merged = json::parse(read_text(run.current_path));
        Value expected = Value::array();
        // The two cells named "load" stay apart, because their ids differ, and both are marked.
        // The current cells come first, then the added ones. All four have names, so each one gets
        // an empty parent list from the clean-up.
        for (C c : {C("a").name("<<< load"), C("b").name("train"), C("c").name(">>> load"), C("d").name("plot")}) {
            expected.as_array().push_back(c.parents("[]").json());
        }
        EXPECT_TRUE(cells_of(merged) == expected) << json::to_text(cells_of(merged));
        // Parameters follow the same pattern: the two values of "lr" are both kept and marked,
        // next to each other, and "k" comes after them unmarked.
        EXPECT_EQ(json::to_text(parameters_of(merged)),
                  R"([{"name": "<<< lr", "value": 1}, {"name": ">>> lr", "value": 2}, {"name": "k", "value": 3}])");
        // Marked names alone make the result report conflicts, although no source holds a conflict
        // region.
        EXPECT_TRUE(result.has_conflicts());
    }
}

TEST(CellMergeAncestor, AnEmptyCurrentOrIncomingFileIsStillNoNotebook) {
    // One side at a time is empty while the other two files hold a valid notebook, so the error
    // can only come from the side being tested.
    for (const bool current_empty : {true, false}) {
        MergeRun run;
        const std::string nb = json::to_text(notebook({C("a")}));
        write_text(run.dir.file("base.ipynb"), nb);
        // The current file is truly empty, while the incoming one holds just a line break. Between
        // them the passes cover both forms that the ancestor is allowed to have.
        write_text(run.current_path, current_empty ? "" : nb);
        write_text(run.dir.file("incoming.ipynb"), current_empty ? nb : "\n");
        // Treating such a file as a notebook without cells would look like a branch that deleted
        // everything, and the merge would then remove cells.
        EXPECT_THROW(merge_files(run.dir.file("base.ipynb"), run.current_path, run.dir.file("incoming.ipynb"), "nb.ipynb"),
                     ParseError);
    }
}

TEST(CellMergeAncestor, ANullAncestorDocumentIsOneWithoutCellsOrParameters) {
    // The null value plays the part of the empty ancestor file when documents are merged in
    // memory. The two cells differ in id and name, so nothing clashes and neither is marked.
    const MergeResult result = merge_documents(Value(), notebook({C("a").name("A")}), notebook({C("b").name("B")}), "nb");
    // The lists are spelled out here because this test does not pass through the parameterized one
    // that would add them.
    const Value expected = notebook({C("a").name("A").parents("[]"), C("b").name("B").parents("[]")});
    // Compares texts, so the order of members within each cell has to match as well.
    EXPECT_EQ(json::to_text(cells_of(result.merged)), json::to_text(cells_of(expected)));
}

TEST(CellMergeFailure, CellIdAddedOnBothBranchesLeavesTheCurrentFileAsItWas) {
    MergeRun run;
    const Value base = notebook({C("c1")});
    // Both branches add the id "twin" with different sources. Rows above show that the same cell
    // added on both sides is accepted once; here neither version can be chosen, and two cells must
    // not share an id.
    const Value current = notebook({C("c1"), C("twin").src({"mine\n"})});
    const Value incoming = notebook({C("c1"), C("twin").src({"theirs\n"})});
    // The extra spaces and the line break make a rewrite visible even if the merge wrote back the
    // same notebook.
    const std::string before = "  " + json::to_text(current) + "\n";  // not the written form
    write_text(run.dir.file("base.ipynb"), json::to_text(base));
    write_text(run.current_path, before);
    write_text(run.dir.file("incoming.ipynb"), json::to_text(incoming));
    try {
        // The call must throw before it touches the current file, which is its output as well as
        // one of its inputs.
        merge_files(run.dir.file("base.ipynb"), run.current_path, run.dir.file("incoming.ipynb"), "nb.ipynb");
        FAIL() << "the merge succeeded";
    } catch (const AssertionError& e) {
        // The message has to name the id, as that is what a user needs to find the two cells.
        EXPECT_NE(std::string(e.what()).find("twin"), std::string::npos) << e.what();
    }
    // Compared as raw text, not as JSON, so a change in spacing alone would also fail.
    EXPECT_EQ(read_text(run.current_path), before);
}

// A member nested almost as deep as reading allows.
Value deep(std::size_t depth, int leaf) {
    // Starts at the leaf and wraps outwards: deep(2, 1) is {"k": {"k": 1}}, and a depth of 0 gives
    // the bare number.
    Value v(leaf);
    for (std::size_t i = 0; i < depth; ++i) v = Value::object({{"k", v}});
    return v;
}

TEST(CellMergeDepth, DeeplyNestedMembersMergeWithoutTroubleOnTheStack) {
    // The member sits inside the notebook object, the cell array and the cell object, which add
    // levels of their own. Taking 8 off the limit leaves room for them; at the full depth the
    // notebook as a whole would be nested too deeply to read.
    const std::size_t depth = json::kMaxDepth - 8;
    MergeRun run;
    // All three leaves differ, so comparing either branch with the ancestor has to descend to the
    // very bottom. The sources differ in separate lines, which takes the cell through the path for
    // changes on both sides.
    const Value merged = run.run(notebook({C("c1").src({"a\n", "b\n", "c\n"}).top("deep", deep(depth, 1))}),
                                 notebook({C("c1").src({"A\n", "b\n", "c\n"}).top("deep", deep(depth, 2))}),
                                 notebook({C("c1").src({"a\n", "b\n", "C\n"}).top("deep", deep(depth, 3))}));
    const Value& cell = cells_of(merged).as_array().at(0);
    // The edits to the first and the last line are both taken, so the deep difference does not
    // stop the source merge.
    EXPECT_EQ(json::to_text(cell.as_object().at("source")), R"(["A\n", "b\n", "C\n"])");
    // Only the source is merged. For the other member the current version's 2 stays, and the
    // incoming 3 is dropped.
    EXPECT_TRUE(cell.as_object().at("deep") == deep(depth, 2));
}

TEST(CellMergeText, WritesTheMergedNotebookInTheNotebookTextForm) {
    MergeRun run;
    // The ancestor and the current version are equal, so the incoming cell is taken whole and the
    // test is about the written form alone.
    run.run(notebook({C("c1").name("A").src({"x = 1\n"})}), notebook({C("c1").name("A").src({"x = 1\n"})}),
            notebook({C("c1").name("A").src({"x = 1\n", "y = \u00e9\n"})}));
    EXPECT_EQ(run.written,
              R"({"cells": [{"cell_type": "code", "metadata": {"canvas": {"id": "c1", "name": "A", "parents": []}}, )"
              R"("source": ["x = 1\n", "y = \u00e9\n"]}], "metadata": {"canvas": {"parameters": []}}, "nbformat": 4})");
}

}  // namespace
}  // namespace olvex::test
