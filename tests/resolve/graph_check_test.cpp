// The pipeline graph check of olvex check, on small notebooks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "olvex/graph_check.hpp"
#include "olvex/json/reader.hpp"

namespace olvex::front {
namespace {

// A cell of the graph: "id:name:parent,parent" (an empty name for a cell without one).
std::string cell(const std::string& id, const std::string& name, const std::vector<std::string>& parents) {
    // The texts are spliced into the JSON without escaping, so ids and names given here must hold
    // no quote or backslash. For ("b", "train", {"a"}) the loop makes p {"id": "a"}, and a comma
    // goes in only before a second and later parent.
    std::string p;
    for (const std::string& parent : parents) p += (p.empty() ? "" : ", ") + std::string(R"({"id": ")") + parent + "\"}";
    std::string canvas = R"({"id": ")" + id + "\"";
    if (!name.empty()) canvas += R"(, "name": ")" + name + "\"";
    // A cell without parents still gets an empty "parents" list, whereas an empty name leaves the
    // "name" member out altogether.
    canvas += R"(, "parents": [)" + p + "]}";
    return R"({"cell_type": "code", "source": [], "metadata": {"canvas": )" + canvas + "}}";
}

// Flattens each finding to "where: what" in the order the check returns it, so the expected lists
// below fix the order of the problems as well as their text.
std::vector<std::string> problems(const std::vector<std::string>& cells) {
    std::string joined;
    for (const std::string& c : cells) joined += (joined.empty() ? "" : ", ") + c;
    std::vector<std::string> out;
    for (const Conflict& c : find_graph_problems(json::parse(R"({"cells": [)" + joined + "]}"))) {
        out.push_back(c.where + ": " + c.what);
    }
    return out;
}

TEST(GraphCheck, Problems) {
    struct Case {
        const char* what;
        std::vector<std::string> cells;
        std::vector<std::string> expected;
    };
    // Cell numbers in the messages count from 1. In the cycle row, "load" has parent c, "train"
    // has a and "evaluate" has b. Cell 1 is outside the loop, so the message starts at cell 2 and
    // goes from parent to child: load, train, evaluate, load.
    const std::vector<Case> cases = {
        {"a sound pipeline, with a cell outside the graph",
         {cell("a", "load", {}), cell("b", "train", {"a"}), cell("c", "evaluate", {"b", "a"}),
          R"({"cell_type": "markdown", "source": [], "metadata": {}})"},
         {}},
        {"a link to an id that no cell has (what is left after keeping one side of a split-off by hand)",
         {cell("a", "load", {}), cell("b", "evaluate", {"tr-1"})},
         {R"(cell 2 "evaluate": its parent link to id "tr-1" points at no cell of the notebook)"}},
        {"two cells of one name, and two of one id",
         {cell("a", "load", {}), cell("b", "train", {"a"}), cell("a", "load", {}), cell("d", "", {})},
         {R"(cell 3 "load": its id "a" is also the id of cell 1 "load")",
          R"(cell 3 "load": its name is also the name of cell 1 "load")"}},
        {"a cycle, told from its first cell in the direction the data flows",
         {cell("x", "report", {}), cell("a", "load", {"c"}), cell("b", "train", {"a"}), cell("c", "evaluate", {"b"})},
         {R"(cell 2 "load": its parent links form a cycle: "load" -> "train" -> "evaluate" -> "load")"}},
        {"a cell that is its own parent, and a cycle through a cell without a name",
         {cell("a", "load", {"a"}), cell("b", "", {"c"}), cell("c", "train", {"b"})},
         {R"(cell 1 "load": it is its own parent)",
          R"(cell 2: its parent links form a cycle: cell 2 -> "train" -> cell 2)"}},
    };
    for (const Case& c : cases) EXPECT_EQ(problems(c.cells), c.expected) << c.what;
}

// Entries count from 1: the number 3 and the object with only a name both lack a text id, and the
// name "load" is not used to find the cell. The third entry has an id, so it is reported as a
// dangling link instead.
TEST(GraphCheck, ParentEntriesOfTheWrongKindAreReportedNotThrown) {
    const std::string cells =
        R"({"metadata": {"canvas": {"id": "a", "name": "load", "parents": "b"}}}, )"
        R"({"metadata": {"canvas": {"id": "b", "name": "train", "parents": [3, {"name": "load"}, {"id": "gone", "name": "clean"}]}}})";
    std::vector<std::string> out;
    for (const Conflict& c : find_graph_problems(json::parse(R"({"cells": [)" + cells + "]}"))) {
        out.push_back(c.where + ": " + c.what);
    }
    EXPECT_EQ(out, (std::vector<std::string>{
                       R"(cell 1 "load": its parents are a text, not a list)",
                       R"(cell 2 "train": parent entry 1 has no text "id")",
                       R"(cell 2 "train": parent entry 2 has no text "id")",
                       R"(cell 2 "train": its parent link to "clean" (id "gone") points at no cell of the notebook)",
                   }));
}

TEST(GraphCheck, ALongChainNeedsNoDeepStack) {
    std::vector<std::string> cells;
    for (int i = 0; i < 200000; ++i) {
        // The first cell takes the last one, c199999, as its parent, which closes the chain into
        // one cycle. That id must stay one less than the loop's bound, or the link would dangle.
        cells.push_back(cell("c" + std::to_string(i), "", i ? std::vector<std::string>{"c" + std::to_string(i - 1)}
                                                            : std::vector<std::string>{"c199999"}));
    }
    const std::vector<std::string> out = problems(cells);
    // Stops here when the count is wrong, because out[0] does not exist in an empty list.
    ASSERT_EQ(out.size(), 1u);
    // Cell c0 is "cell 1" by position. Twelve cells are written out and the rest are only counted,
    // which keeps the message short for a cycle of any length.
    EXPECT_EQ(out[0],
              "cell 1: its parent links form a cycle: cell 1 -> cell 2 -> cell 3 -> cell 4 -> cell 5 -> cell 6 -> "
              "cell 7 -> cell 8 -> cell 9 -> cell 10 -> cell 11 -> cell 12 -> ... (200000 cells in all)");
}

}  // namespace
}  // namespace olvex::front
