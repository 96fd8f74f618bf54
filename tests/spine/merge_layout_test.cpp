// merge_files with keep_layout: the merged notebook is written in the layout of the current
// file, so that a merge changes only the lines that the branches changed.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "olvex/json/reader.hpp"
#include "olvex/json/writer.hpp"
#include "olvex/notemerge/merge.hpp"
#include "test_files.hpp"

namespace {

using olvex::json::Layout;
using olvex::json::Value;
using olvex::testing::read_file;
using olvex::testing::TempDir;
using olvex::testing::write_file;

// Runs merge_files on real files and compares the bytes it leaves in the current file with a text
// worked out by hand. The inputs come from one example notebook, written in a chosen layout and
// then edited by text replacement, and the expected result is the current text with the incoming
// edits applied in the same way. A line that the merge reformats by itself therefore shows up as a
// difference. The last test leaves keep_layout off and expects the one-line form instead.
const std::string kExample = std::string(OLVEX_TEST_DATA) + "/../../examples/pipeline/base.ipynb";

// The example notebook as the merge leaves it (its parent entries cut down to their ids, as
// the merge's parent clean-up does), in `layout`.
std::string example_in(const Layout& layout) {
    Value doc = olvex::json::read_file(kExample);
    for (const Value& cell : doc.as_object().at("cells").as_array()) {
        const Value& canvas = cell.as_object().at("metadata").as_object().at("canvas");
        const Value* parents = canvas.as_object().find("parents");
        if (parents == nullptr) continue;
        // The loop writes through a const Value, so the elements must belong to doc itself for the
        // cut to reach to_text. An entry such as {"id": "a", "name": "load"} becomes {"id": "a"};
        // left whole, it would be cut by the merge and differ from the expected text.
        for (Value& parent : parents->as_array()) parent = Value::object({{"id", parent.as_object().at("id")}});
    }
    return olvex::json::to_text(doc, layout);
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // The search resumes one byte after the first match. If there was no match, npos + 1 wraps to
    // 0 and the search finds nothing again, so just the first check fails.
    EXPECT_EQ(text.find(from, at + 1), std::string::npos) << from << " is not unique";
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Merges the three texts with keep_layout; returns the merged file's bytes.
std::string merge_keeping_layout(const TempDir& dir, const std::string& base, const std::string& current,
                                 const std::string& incoming) {
    write_file(dir.file("base"), base);
    write_file(dir.file("current"), current);
    write_file(dir.file("incoming"), incoming);
    olvex::MergeOptions options;
    options.keep_layout = true;
    // The merge writes its result over "current", which is read back below; "nb.ipynb" is just a
    // label.
    olvex::merge_files(dir.file("base"), dir.file("current"), dir.file("incoming"), "nb.ipynb", options);
    return read_file(dir.file("current"));
}

// What `git diff --numstat` says of two files: "added<TAB>deleted".
std::string numstat(const std::string& a, const std::string& b) {
    const std::string cmd = "git diff --no-index --numstat -- '" + a + "' '" + b + "'";
    FILE* out = ::popen(cmd.c_str(), "r");
    if (out == nullptr) return "cannot run git";
    std::string text;
    char buf[256];
    while (std::fgets(buf, sizeof buf, out) != nullptr) text += buf;
    ::pclose(out);
    // Cuts at the second tab: "3\t3\tpath" gives "3\t3". Equal files print nothing, and the
    // wrapped search position then yields an empty text.
    return text.substr(0, text.find('\t', text.find('\t') + 1));
}

TEST(MergeLayout, AMergeOfEditorFilesChangesOnlyTheLinesTheBranchesChanged) {
    TempDir dir;
    const std::string base = example_in(olvex::json::kEditorLayout);
    const std::string current = replaced(base, "df = df.dropna()", "df = df.dropna(how='all')");
    std::string incoming = replaced(base, "print(len(df))", "print(df.shape)");
    // The literal is split because the "e" after \xa9 is a hex digit and would be read as part of
    // the escape.
    incoming = replaced(incoming, "donn\xc3\xa9" "es clients", "donn\xc3\xa9" "es des clients");
    incoming = replaced(incoming, "\"customers.csv\"", "\"clients.csv\"");
    std::string expected = replaced(current, "print(len(df))", "print(df.shape)");
    expected = replaced(expected, "donn\xc3\xa9" "es clients", "donn\xc3\xa9" "es des clients");
    expected = replaced(expected, "\"customers.csv\"", "\"clients.csv\"");

    // Saved now because the merge overwrites "current", and numstat needs the text from before it.
    write_file(dir.file("current-before"), current);
    EXPECT_EQ(merge_keeping_layout(dir, base, current, incoming), expected);
    // As git shows it: the three lines that the incoming branch changed.
    EXPECT_EQ(numstat(dir.file("current-before"), dir.file("current")), "3\t3");
}

struct LayoutCase {
    const char* name;
    Layout layout;
    bool recognised;
};

// GoogleTest finds this by argument lookup and prints the case name in failures rather than the
// raw bytes of the struct.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }
std::string Named(const testing::TestParamInfo<LayoutCase>& info) { return info.param.name; }

class MergeLayouts : public testing::TestWithParam<LayoutCase> {};

TEST_P(MergeLayouts, TheResultTakesTheCurrentFilesLayoutOrTheOneLineForm) {
    const LayoutCase& c = GetParam();
    std::string base = example_in(c.layout);
    // The pattern has a line feed and a single space before the key, so it matches the top-level
    // member and not the deeper metadata of the cells.
    if (!c.recognised) base = replaced(base, "\n \"metadata\"", "\n\t\"metadata\"");  // a tab: no layout
    // Both edits are plain ASCII, so they are found whether the layout escapes other characters or
    // not.
    const std::string current = replaced(base, "df = df.dropna()", "df = df.dropna(how='all')");
    const std::string incoming = replaced(base, "print(len(df))", "print(df.shape)");
    const std::string both = replaced(current, "print(len(df))", "print(df.shape)");
    TempDir dir;
    const std::string merged = merge_keeping_layout(dir, base, current, incoming);
    EXPECT_EQ(merged, c.recognised ? both : olvex::json::to_text(olvex::json::parse(both)));
}

INSTANTIATE_TEST_SUITE_P(Layouts, MergeLayouts, testing::Values(
    LayoutCase{"Editor", olvex::json::kEditorLayout, true},
    LayoutCase{"IndentedTwoAscii", Layout{.indent = 2}, true},
    LayoutCase{"OneLineAscii", Layout{}, true},
    LayoutCase{"OneLineRawWithLineFeed", Layout{.ensure_ascii = false, .final_newline = true}, true},
    LayoutCase{"Unrecognised", olvex::json::kEditorLayout, false}), Named);

TEST(MergeLayout, WithoutKeepLayoutTheResultIsOnOneLine) {
    TempDir dir;
    const std::string base = example_in(olvex::json::kEditorLayout);
    write_file(dir.file("base"), base);
    write_file(dir.file("current"), base);
    write_file(dir.file("incoming"), base);
    olvex::merge_files(dir.file("base"), dir.file("current"), dir.file("incoming"), "nb.ipynb");
    EXPECT_EQ(read_file(dir.file("current")), olvex::json::to_text(olvex::json::parse(base)));
}

}  // namespace
