// What `olvex diff` compares, from its command line, and the page's graph for a large notebook.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "olvex/errors.hpp"
#include "olvex/json/reader.hpp"
#include "olvex/view/diff_args.hpp"
#include "olvex/view/html_page.hpp"
#include "olvex/view/pipeline_graph.hpp"

namespace olvex::view {
namespace {

using Kind = Source::Kind;

// Checks how plan_diff turns a command line into pairs of sources, which cells pipeline_graph
// draws, and what page_data may put into a page. Planning asks this predicate whether a path
// exists, so the tests need neither files nor a repository: a name outside its short list counts
// as missing. The graph tests feed generated notebooks through diff_notebooks first, because the
// graph is built from a diff and not from a notebook.
bool existing(const std::string& path) { return path == "a.ipynb" || path == "b.ipynb" || path == "odd:name.ipynb"; }

// separator is the number of arguments before "--", and nullopt means there was none. With 2, the
// first two arguments are revisions and the rest are paths; with 0 there is no revision and the
// index is compared. external marks a call in the argument form of git's external diff.
struct Form {
    const char* name;
    std::vector<std::string> args;
    std::optional<std::size_t> separator;
    bool external;
    // per comparison: prev kind, prev path, current kind, current path
    std::vector<std::tuple<Kind, std::string, Kind, std::string>> expected;
};

class DiffForms : public ::testing::TestWithParam<Form> {};

TEST_P(DiffForms, NameTheRightSides) {
    const Form& f = GetParam();
    const DiffArgs plan = plan_diff(f.args, f.separator, f.external, existing);
    // Stops the test on a wrong count, since the loop indexes plan.comparisons by the expected
    // size.
    ASSERT_EQ(plan.comparisons.size(), f.expected.size());
    for (std::size_t i = 0; i < f.expected.size(); ++i) {
        const auto& [pk, pp, ck, cp] = f.expected[i];
        EXPECT_EQ(plan.comparisons[i].prev.kind, pk);
        EXPECT_EQ(plan.comparisons[i].prev.path, pp);
        EXPECT_EQ(plan.comparisons[i].current.kind, ck);
        EXPECT_EQ(plan.comparisons[i].current.path, cp);
    }
}

// Without a separator an existing file wins over the revision reading: "odd:name.ipynb" is a File,
// whereas "HEAD~1:nb/x.ipynb" does not exist and becomes a GitObject. With a separator, paths get
// "./" after the colon, which git resolves from the current folder. Git's external form has seven
// arguments, or nine for a rename; the second and fifth are the files to read, and /dev/null
// stands for an absent side.
INSTANTIATE_TEST_SUITE_P(
    Cases, DiffForms,
    ::testing::Values(
        Form{"TwoFiles", {"a.ipynb", "b.ipynb"}, std::nullopt, false, {{Kind::File, "a.ipynb", Kind::File, "b.ipynb"}}},
        Form{"StandardInput", {"-", "b.ipynb"}, std::nullopt, false, {{Kind::Stdin, "", Kind::File, "b.ipynb"}}},
        Form{"AFileWithAColonIsAFile", {"odd:name.ipynb", "HEAD~1:nb/x.ipynb"}, std::nullopt, false,
             {{Kind::File, "odd:name.ipynb", Kind::GitObject, "HEAD~1:nb/x.ipynb"}}},
        Form{"TwoRevisions", {"main", "topic", "x.ipynb", "sub/y.ipynb"}, 2, false,
             {{Kind::GitObject, "main:./x.ipynb", Kind::GitObject, "topic:./x.ipynb"},
              {Kind::GitObject, "main:./sub/y.ipynb", Kind::GitObject, "topic:./sub/y.ipynb"}}},
        Form{"ARevisionAndTheWorkTree", {"HEAD", "x.ipynb"}, 1, false, {{Kind::GitObject, "HEAD:./x.ipynb", Kind::File, "x.ipynb"}}},
        Form{"TheIndexAndTheWorkTree", {"x.ipynb"}, 0, false, {{Kind::GitObject, ":./x.ipynb", Kind::File, "x.ipynb"}}},
        Form{"GitsExternalDiff", {"nb.ipynb", "/tmp/a", "1234", "100644", "/dev/null", "0000", "000000"}, std::nullopt, true,
             {{Kind::File, "/tmp/a", Kind::Absent, "/dev/null"}}},
        Form{"GitsExternalDiffOfARename", {"old.ipynb", "/tmp/a", "1", "100644", "/tmp/b", "2", "100644", "new.ipynb", "similarity index 90%"},
             std::nullopt, true, {{Kind::File, "/tmp/a", Kind::File, "/tmp/b"}}}),
    [](const ::testing::TestParamInfo<Form>& info) { return std::string(info.param.name); });

TEST(DiffForms, CommandLinesThatFitNoFormAreUsageErrors) {
    const std::vector<std::pair<std::vector<std::string>, std::optional<std::size_t>>> bad = {
        {{"a.ipynb"}, std::nullopt},                   // one notebook
        {{"a.ipynb", "b.ipynb", "c"}, std::nullopt},   // three
        {{"-", "-"}, std::nullopt},                    // standard input twice
        {{"a.ipynb", "missing.ipynb"}, std::nullopt},  // no such file, no revision
        {{"r1", "r2", "r3", "x"}, 3},                  // three revisions
        {{"HEAD"}, 1},                                 // no path after --
        {{"--upload-pack=x", "p"}, 1},                 // an option smuggled in as a revision
        {{"-x:y", "b.ipynb"}, std::nullopt},           // ... or as a git object
    };
    for (const auto& [args, separator] : bad) {
        EXPECT_THROW(plan_diff(args, separator, false, existing), TypeError) << args.front();
    }
    // Three arguments match none of the external forms tested here, which have one, seven or nine.
    EXPECT_THROW(plan_diff({"a", "b", "c"}, std::nullopt, true, existing), TypeError);
    // The count of seven is right, but the old file's path is empty.
    EXPECT_THROW(plan_diff({"p", "", "1", "100644", "/tmp/b", "2", "100644"}, std::nullopt, true, existing), TypeError);
    // Git passes the path alone when the file is unmerged, so it is reported in unmerged.
    EXPECT_EQ(plan_diff({"conflicted.ipynb"}, std::nullopt, true, existing).unmerged, "conflicted.ipynb");
}

// A chain of `n` cells, cell k the parent of cell k+1.
json::Value chain(std::size_t n, std::size_t edited) {
    std::string cells;
    for (std::size_t k = 0; k < n; ++k) {
        const std::string id = "c" + std::to_string(k);
        // Cell 0 starts the chain and has no parent. The entries carry just an id, for example
        // {"id": "c4"} in cell 5.
        const std::string parents = k == 0 ? "" : R"({"id": "c)" + std::to_string(k - 1) + R"("})";
        cells += (k ? ", " : "") + std::string(R"({"cell_type": "code", "metadata": {"canvas": {"id": ")") + id +
                 R"(", "name": "step )" + std::to_string(k) + R"(", "parents": [)" + parents + R"(]}}, "source": [")" +
                 (k == edited ? "changed" : "x") + R"("]})";
    }
    return json::parse(R"({"cells": [)" + cells + "]}");
}

TEST(PipelineGraph, PastTheLimitTheChangedCellsAndTheirNeighboursAreDrawn) {
    // Index 2001 lies past the last cell, 1999, so the first chain is unedited and cell 700 is the
    // one difference.
    const NotebookDiff diff = diff_notebooks(chain(2000, 2001), chain(2000, 700));
    const PipelineGraph g = pipeline_graph(diff, kDefaultMaxNodes);
    EXPECT_FALSE(g.complete);
    // 2000 cells in a chain have 1999 links. The edges are reported in full even when few cells
    // are drawn.
    EXPECT_EQ(g.edges.size(), 1999u);
    std::set<std::size_t> drawn;
    for (std::size_t e = 0; e < g.drawn.size(); ++e) {
        if (g.drawn[e]) drawn.insert(e);
    }
    // The changed cell 700 comes with its parent 699 and its child 701, and nothing further along
    // the chain.
    EXPECT_EQ(drawn, (std::set<std::size_t>{699, 700, 701}));
    EXPECT_EQ(g.drawn_count, 3u);

    const PipelineGraph small = pipeline_graph(diff_notebooks(chain(5, 9), chain(5, 2)), kDefaultMaxNodes);
    EXPECT_TRUE(small.complete);
    EXPECT_EQ(small.drawn_count, 5u);
}

TEST(PipelineGraph, LinksOfEitherVersionAreEdgesMarkedAddedOrRemoved) {
    const auto doc = [](const char* parents_of_c) {
        return json::parse(std::string(R"({"cells": [
            {"cell_type": "code", "metadata": {"canvas": {"id": "a", "name": "a"}}, "source": []},
            {"cell_type": "code", "metadata": {"canvas": {"id": "b", "name": "b"}}, "source": []},
            {"cell_type": "code", "metadata": {"canvas": {"id": "c", "name": "c", "parents": [)") + parents_of_c + R"(]}}, "source": []}]})");
    };
    // Cell c has parent a in the first version and b in the second. The second entry has no name,
    // so the link must be resolved by its id.
    const NotebookDiff diff = diff_notebooks(doc(R"({"id": "a", "name": "a"})"), doc(R"({"id": "b"})"));
    const PipelineGraph g = pipeline_graph(diff, kDefaultMaxNodes);
    ASSERT_EQ(g.edges.size(), 2u);
    // The numbers are cell positions: 1 is b and 0 is a. The current version's link comes first,
    // then the removed one.
    EXPECT_EQ(g.edges[0].parent, 1u);
    EXPECT_EQ(g.edges[0].status, Status::Added);
    EXPECT_EQ(g.edges[1].parent, 0u);
    EXPECT_EQ(g.edges[1].status, Status::Removed);
}

TEST(PageData, CannotCloseItsScriptElement) {
    const json::Value doc = json::parse(R"({"cells": [{"cell_type": "code", "metadata": {"canvas": {"id": "x",
        "name": "</script><script>alert(1)</script>"}}, "source": ["</script>"]}]})");
    const NotebookDiff diff = diff_notebooks(doc, doc);
    const std::string data = page_data(diff, pipeline_graph(diff, 10), PageOptions{});
    // The data must not hold a single "<", wherever it comes from, which rules out "</script>" as
    // well as "<!--". The cell carries the closing tag in both its name and its source.
    EXPECT_EQ(data.find('<'), std::string::npos);
    // Covers the five escaped characters. The ampersand has to be replaced before the others or in
    // the same pass, otherwise "&lt;" would turn into "&amp;lt;".
    EXPECT_EQ(html_escape("<a href='x'>&\"</a>"), "&lt;a href=&#39;x&#39;&gt;&amp;&quot;&lt;/a&gt;");
}

}  // namespace
}  // namespace olvex::view
