// The text views, as a table of cases: two small notebooks and the text `olvex diff` prints
// for them (`olvex show` for one), each case one kind of change.
#include <gtest/gtest.h>

#include <string>

#include "olvex/json/reader.hpp"
#include "olvex/view/notebook_diff.hpp"
#include "olvex/view/text_view.hpp"

namespace olvex::view {
namespace {

// A code cell: canvas id, name, parent ids (the merge's form: ids only) and source lines.
std::string code(const std::string& id, const std::string& name, const std::string& parents, const std::string& source,
                 const std::string& canvas_extra = "", const std::string& cell_extra = "") {
    // The arguments are pasted in as JSON text, without quoting or escaping. parents and source
    // are list contents without brackets, id and name must already be escaped for JSON, and the
    // two extras must begin with a comma: canvas_extra lands inside the canvas object after
    // parents, cell_extra after source at the level of the cell. An empty parents text gives
    // "parents": [], and a call without extras ends in "source": [...]}.
    return R"({"cell_type": "code", "metadata": {"canvas": {"id": ")" + id + R"(", "name": ")" + name +
           R"(", "parents": [)" + parents + "]" + canvas_extra + R"(}}, "source": [)" + source + "]" + cell_extra + "}";
}

std::string notebook(const std::string& cells, const std::string& parameters = "") {
    // The brackets are added here, so cells and parameters are bare, comma-separated entries. The
    // empty text gives an empty list, which the views report as "none".
    return R"({"cells": [)" + cells + R"(], "metadata": {"canvas": {"parameters": [)" + parameters + "]}}}";
}

// In the raw literal \n stays a backslash and an n; the JSON parser turns it into the line feed.
// The source is thus two lines, and the second has no line feed at its end.
const std::string kLoad = code("a1", "load", "", R"("df = read()\n", "show df")");
// Its parent is given by id alone, so a view that prints "load" for it must look the name up among
// the cells.
const std::string kClean = code("b2", "clean", R"({"id": "a1"})", R"("df = df.dropna")");

// Two notebooks as JSON text and the exact output for them. The test sets no labels, so the
// expected texts begin at the "cells:" line, without the --- and +++ lines.
struct DiffCase {
    const char* name;
    std::string prev, current;
    std::string expected;
    // Leaves unchanged cells out of the listing while the summary line still counts them.
    bool changed_only = false;
};

class DiffText : public ::testing::TestWithParam<DiffCase> {};

TEST_P(DiffText, PrintsTheChangeCellByCell) {
    const DiffCase& c = GetParam();
    const NotebookDiff diff = diff_notebooks(json::parse(c.prev), json::parse(c.current));
    DiffTextOptions options;
    options.changed_only = c.changed_only;
    // Style(false) prints no escape sequences, so the whole output can be compared as plain text,
    // including its indentation and its last line feed.
    EXPECT_EQ(diff_text(diff, Style(false), options), c.expected);
}

// A cell is "modified" when its source differs and "changed" when only other parts do, such as its
// name, parents or outputs. Parameters follow the same split: lr from 0.1 to 0.01 is modified,
// while epochs from int to float with the same value is changed. Parents are compared by id, so
// renaming a1 to "read" adds no parent line to the cell below it. Removed cells are printed where
// they stood, between their old neighbours. Hunk headers follow git: a count of 1 is left out, and
// an empty side is 0,0.
INSTANTIATE_TEST_SUITE_P(
    Cases, DiffText,
    ::testing::Values(
        DiffCase{"NothingChanged", notebook(kLoad + ", " + kClean), notebook(kLoad + ", " + kClean),
                 "cells: 2 unchanged; parameters: none\n"
                 "unchanged code cell \"load\" [a1]\n"
                 "unchanged code cell \"clean\" [b2]\n"},
        DiffCase{"SourceEdited",
                 notebook(kLoad), notebook(code("a1", "load", "", R"("df = read(path)\n", "show df")")),
                 "cells: 1 modified; parameters: none\n"
                 "modified code cell \"load\" [a1]\n"
                 "  source:\n"
                 "    @@ -1,2 +1,2 @@\n"
                 "    -df = read()\n"
                 "    +df = read(path)\n"
                 "     show df\n"},
        DiffCase{"AddedAndRemovedCellsInReadingOrder",
                 notebook(kLoad + ", " + code("x9", "old", R"({"id": "a1"})", R"("gone")") + ", " + kClean),
                 notebook(kLoad + ", " + kClean + ", " + code("c3", "train", R"({"id": "b2"})", R"("fit")")),
                 "cells: 1 added, 1 removed, 2 unchanged; parameters: none\n"
                 "unchanged code cell \"load\" [a1]\n"
                 "removed code cell \"old\" [x9]\n"
                 "  parents: - load\n"
                 "  source:\n"
                 "    @@ -1 +0,0 @@\n"
                 "    -gone\n"
                 "unchanged code cell \"clean\" [b2]\n"
                 "added code cell \"train\" [c3]\n"
                 "  parents: + clean\n"
                 "  source:\n"
                 "    @@ -0,0 +1 @@\n"
                 "    +fit\n"},
        DiffCase{"RenamedAndReparentedWithTheSameSource",
                 notebook(kLoad + ", " + kClean + ", " + code("c3", "train", R"({"id": "b2"})", R"("fit")")),
                 notebook(kLoad + ", " + kClean + ", " + code("c3", "fit", R"({"id": "a1"})", R"("fit")")),
                 "cells: 1 changed, 2 unchanged; parameters: none\n"
                 "changed code cell \"fit\" [c3]\n"
                 "  name: \"train\" \xe2\x86\x92 \"fit\"\n"
                 "  parents: + load, - clean\n",
                 true},
        DiffCase{"ARenamedParentShowsItsNewName",
                 notebook(kLoad + ", " + kClean),
                 notebook(code("a1", "read", "", R"("df = read()\n", "show df")") + ", " +
                          code("b2", "clean", R"({"id": "a1", "name": "load"}, {"id": "zz"})", R"("df = df.dropna")")),
                 "cells: 2 changed; parameters: none\n"
                 "changed code cell \"read\" [a1]\n"
                 "  name: \"load\" \xe2\x86\x92 \"read\"\n"
                 "changed code cell \"clean\" [b2]\n"
                 "  parents: + [zz] (no such cell)\n"},
        DiffCase{"CommentsColourOutputsAndOtherMetadata",
                 notebook(code("a1", "load", "", R"("x")", R"(, "headerColor": "#4a90d9", "comments": ["why?", "old"])",
                               R"(, "outputs": [])")),
                 notebook(code("a1", "load", "", R"("x")", R"(, "headerColor": "#e94e77", "comments": ["why?", "looks good"], "tags": [1])",
                               R"(, "outputs": [{"output_type": "stream", "text": ["1"]}])")),
                 "cells: 1 changed; parameters: none\n"
                 "changed code cell \"load\" [a1]\n"
                 "  colour: #4a90d9 \xe2\x86\x92 #e94e77\n"
                 "  comment added: looks good\n"
                 "  comment removed: old\n"
                 "  outputs: none \xe2\x86\x92 1 output (stream)\n"
                 "  metadata changed: canvas.tags\n"},
        DiffCase{"MarkdownCellsMatchByCanvasId",
                 notebook(R"({"cell_type": "markdown", "metadata": {"canvas": {"id": "doc"}}, "source": ["# Title\n", "old text"]})"),
                 notebook(R"({"cell_type": "markdown", "metadata": {"canvas": {"id": "doc"}}, "source": ["# Title\n", "new text"]})"),
                 "cells: 1 modified; parameters: none\n"
                 "modified markdown cell [doc]\n"
                 "  source:\n"
                 "    @@ -1,2 +1,2 @@\n"
                 "     # Title\n"
                 "    -old text\n"
                 "    +new text\n"},
        DiffCase{"OnlyTheLastLineFeed", notebook(code("a1", "load", "", R"("x")")), notebook(code("a1", "load", "", R"("x\n")")),
                 "cells: 1 modified; parameters: none\n"
                 "modified code cell \"load\" [a1]\n"
                 "  source: only the line feed after the last line differs\n"},
        DiffCase{"Parameters",
                 notebook("", R"({"name": "lr", "type": "float", "value": "0.1"}, {"name": "epochs", "type": "int", "value": "10"},
                                {"name": "seed", "type": "int", "value": "1"}, {"name": "gone", "type": "str", "value": "x"})"),
                 notebook("", R"({"name": "lr", "type": "float", "value": "0.01"}, {"name": "epochs", "type": "float", "value": "10"},
                                {"name": "seed", "type": "int", "value": "1"}, {"name": "batch", "type": "int", "value": 32})"),
                 "cells: none; parameters: 1 added, 1 removed, 1 modified, 1 changed, 1 unchanged\n"
                 "parameters:\n"
                 "  modified lr (float) = 0.1 \xe2\x86\x92 0.01\n"
                 "  changed epochs (int \xe2\x86\x92 float) = 10\n"
                 "  unchanged seed (int) = 1\n"
                 "  removed gone (str) = x\n"
                 "  added batch (int) = 32\n"},
        DiffCase{"ValuesThatAreNotTextsCompareAsValues",
                 notebook("", R"({"name": "n", "type": "int", "value": 3}, {"name": "m", "type": "int", "value": null})"),
                 notebook("", R"({"name": "n", "type": "int", "value": 4}, {"name": "m", "type": "int", "value": "1"})"),
                 "cells: none; parameters: 2 modified\n"
                 "parameters:\n"
                 "  modified n (int) = 3 \xe2\x86\x92 4\n"
                 "  modified m (int) =  \xe2\x86\x92 1\n"},
        DiffCase{"AConflictedMergeAgainstTheCurrentVersion",
                 notebook(kLoad, R"({"name": "epochs", "type": "int", "value": "20"})"),
                 notebook(code("a1", "<<< load", "", R"("<<<<<<< nb.ipynb-current\n", "df = read()\n", "=======\n", "df = load()\n", ">>>>>>> nb.ipynb-incoming\n", "show df")") +
                              ", " + code("a1x", ">>> load", "", R"("df = read()\n", "show df")"),
                          R"({"name": "<<< epochs", "type": "int", "value": "20"}, {"name": ">>> epochs", "type": "int", "value": "30"})"),
                 "cells: 1 added, 1 modified; parameters: 2 added, 1 removed\n"
                 "modified code cell \"<<< load\" [a1]  (conflict: current side)  (conflict region in the source)\n"
                 "  name: \"load\" \xe2\x86\x92 \"<<< load\"\n"
                 "  source:\n"
                 "    @@ -1,2 +1,6 @@\n"
                 "    +<<<<<<< nb.ipynb-current\n"
                 "     df = read()\n"
                 "    +=======\n"
                 "    +df = load()\n"
                 "    +>>>>>>> nb.ipynb-incoming\n"
                 "     show df\n"
                 "added code cell \">>> load\" [a1x]  (conflict: incoming side)\n"
                 "  source:\n"
                 "    @@ -0,0 +1,2 @@\n"
                 "    +df = read()\n"
                 "    +show df\n"
                 "parameters:\n"
                 "  removed epochs (int) = 20\n"
                 "  added <<< epochs (int) = 20  (conflict: current side)\n"
                 "  added >>> epochs (int) = 30  (conflict: incoming side)\n"},
        DiffCase{"ADuplicatedIdIsNotedAndTheLastCellCounts",
                 notebook(kLoad), notebook(code("a1", "first", "", R"("a")") + ", " + kLoad),
                 "cells: 1 unchanged; parameters: none\n"
                 "note: current version: 2 code cells carry the id [a1]; only the last one (cell 2) is compared\n"
                 "unchanged code cell \"load\" [a1]\n"}),
    [](const ::testing::TestParamInfo<DiffCase>& info) { return std::string(info.param.name); });

TEST(DiffText, ColourFollowsGitsPalette) {
    const NotebookDiff diff =
        diff_notebooks(json::parse(notebook(kLoad)), json::parse(notebook(code("a1", "load", "", R"("df = read(path)\n", "show df")"))));
    DiffTextOptions options;
    // With the labels set, the output starts with the two file lines that the table cases lack.
    options.prev_label = "a/nb.ipynb";
    options.current_label = "b/nb.ipynb";
    // Removed lines are red (31), added ones green (32) and hunk headers cyan (36), and each
    // painted piece ends with a reset. The context line " show df" has no colour, and its leading
    // space stays, so the text still reads as a diff once the colours are stripped.
    EXPECT_EQ(diff_text(diff, Style(true), options),
              "\x1b[1m--- a/nb.ipynb\x1b[m\n"
              "\x1b[1m+++ b/nb.ipynb\x1b[m\n"
              "cells: 1 modified; parameters: none\n"
              "\x1b[1;33mmodified\x1b[m code cell \x1b[1m\"load\"\x1b[m \x1b[2m[a1]\x1b[m\n"
              "  source:\n"
              "    \x1b[36m@@ -1,2 +1,2 @@\x1b[m\n"
              "    \x1b[31m-df = read()\x1b[m\n"
              "    \x1b[32m+df = read(path)\x1b[m\n"
              "     show df\n");
}

TEST(DiffText, NotebookContentCannotSteerTheTerminal) {
    const NotebookDiff diff = diff_notebooks(json::parse(notebook("")), json::parse(notebook(code("a1", "x\\u001b[2J", "", R"("\u001b]0;t\u0007")"))));
    const std::string text = diff_text(diff, Style(true), {});
    // Colour is on, so the output has escape characters of its own. The test therefore looks for
    // the notebook's sequences and not for any escape character at all.
    EXPECT_EQ(text.find("\x1b[2J"), std::string::npos);
    EXPECT_EQ(text.find("\x1b]0"), std::string::npos);
    // The escape character must come out as the four visible characters \x1b, so a reader still
    // sees what the cell contains.
    EXPECT_NE(text.find("\\x1b[2J"), std::string::npos);
}

TEST(ShowText, AConflictedMergedNotebook) {
    // Three cells that cover the different paths of the view: a markdown cell without canvas data
    // whose source is one text instead of a list, a code cell with colour, comment and output, and
    // a conflicted cell that links to one known and one unknown parent. The second parameter
    // carries the marker of the incoming side.
    const json::Value doc = json::parse(notebook(
        R"({"cell_type": "markdown", "metadata": {}, "source": "# Notes\n"}, )" +
            code("a1", "load", "", R"("df = read\n")", R"(, "headerColor": "#4a90d9", "comments": ["check the path"])",
                 R"(, "outputs": [{"output_type": "display_data", "data": {"image/png": "iVBOR"}}])") +
            ", " + code("c3", "<<< train", R"({"id": "a1"}, {"id": "gone"})",
                        R"("<<<<<<< nb-current\n", "fit(1)\n", "=======\n", "fit(2)\n", ">>>>>>> nb-incoming\n")"),
        R"({"name": "lr", "type": "float", "value": "0.1"}, {"name": ">>> epochs", "type": "int", "value": "30"})"));
    const Notebook nb = read_notebook(doc);
    ShowOptions plain;
    plain.plain = true;
    // A cell's block ends with an empty line, and the line feed at the end of a source does not
    // add another: "# Notes\\n" prints one line and then the separator. Parents are shown by name,
    // a1 as "load", while an id without a cell stays in brackets with a note. The output is
    // described by its data type, image/png, and not by its content. The conflict notes come from
    // the "<<<" or ">>>" before a name and from the marker lines in the source.
    EXPECT_EQ(show_text(nb, Style(false), plain),
              "markdown cell\n"
              "  source:\n"
              "    # Notes\n"
              "\n"
              "code cell \"load\" [a1]\n"
              "  colour: #4a90d9\n"
              "  comment: check the path\n"
              "  outputs: 1 output (image/png)\n"
              "  source:\n"
              "    df = read\n"
              "\n"
              "code cell \"<<< train\" [c3]  (conflict: current side)  (conflict region in the source)\n"
              "  parents: load, [gone] (no such cell)\n"
              "  source:\n"
              "    <<<<<<< nb-current\n"
              "    fit(1)\n"
              "    =======\n"
              "    fit(2)\n"
              "    >>>>>>> nb-incoming\n"
              "\n"
              "parameters:\n"
              "  lr  float  0.1\n"
              "  >>> epochs  int  30  (conflict: incoming side)\n");

    // plain keeps its default here, which selects the form for a terminal: a title line, painted
    // conflicts and a table of parameters. The checks look for pieces, so the rest of the layout
    // may change without breaking them.
    ShowOptions terminal;
    terminal.title = "nb.ipynb";
    const std::string coloured = show_text(nb, Style(true), terminal);
    // The counts come from the notebook above: one markdown cell and two code cells make 3 cells
    // (2 code), next to lr and the marked epochs as 2 parameters.
    EXPECT_NE(coloured.find("\x1b[1mnotebook nb.ipynb: 3 cells (2 code), 2 parameters\x1b[m"), std::string::npos);
    // 1;7;31 is bold, reversed and red, against the plain bold of an ordinary title. The marker
    // belongs to the name, so it is painted with it.
    EXPECT_NE(coloured.find("\x1b[1;7;31m\"<<< train\"\x1b[m"), std::string::npos) << "a marked name stands out";
    // Marker lines are bold red, and the lines between them are coloured by side: yellow (33)
    // before "=======" and magenta (35) after it. The indentation stays outside the colour codes.
    EXPECT_NE(coloured.find("    \x1b[1;31m<<<<<<< nb-current\x1b[m\n    \x1b[33mfit(1)\x1b[m\n"), std::string::npos)
        << "markers and the two sides are painted";
    EXPECT_NE(coloured.find("    \x1b[35mfit(2)\x1b[m\n"), std::string::npos);
    // Column widths follow the longest entry plus two spaces. ">>> epochs" has 10 characters, so
    // "name" is padded to 12; "float" has 5, so "type" is padded to 7.
    EXPECT_NE(coloured.find("  \x1b[2mname        type   value\x1b[m\n"), std::string::npos) << "parameters as a table";
}

TEST(ShowText, APlainNotebookWithoutCanvasMetadata) {
    // A notebook as other tools write it: the cell has no canvas id, name or parents, and the
    // notebook metadata has no parameters. Reading it must not fail on the missing members.
    const json::Value doc = json::parse(R"({"cells": [{"cell_type": "code", "metadata": {}, "source": ["1 + 1"], "outputs": []}],
                                            "metadata": {"kernelspec": {}}})");
    ShowOptions plain;
    plain.plain = true;
    // Without a name or an id the heading is just the cell type. The empty outputs list prints no
    // line, and there is no parameters section.
    EXPECT_EQ(show_text(read_notebook(doc), Style(false), plain), "code cell\n  source:\n    1 + 1\n\n");
    // ... and compares too: cells without a canvas id match by their order.
    const NotebookDiff diff = diff_notebooks(doc, doc);
    // One entry means the two cells were paired. Had they not been matched, there would be two
    // entries, one removed and one added. The assertion also guards the index below.
    ASSERT_EQ(diff.cells.size(), 1u);
    EXPECT_EQ(diff.cells[0].status, Status::Unchanged);
}

}  // namespace
}  // namespace olvex::view
