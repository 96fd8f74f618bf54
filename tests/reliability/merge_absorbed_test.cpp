// Inputs that the merge absorbs and goes on with: the command ends with status 0, says nothing,
// and writes one line of JSON that holds what the rules say. Also the very large inputs, which
// either merge or fail cleanly (suite HugeInput, left out under valgrind).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "merge_run.hpp"
#include "olvex/json/reader.hpp"
#include "olvex/json/writer.hpp"

namespace olvex::testing {
namespace {

using json::Value;

// Runs the merge, expects success and returns the merged document.
Value merged_by_command(const Workspace& ws) {
    const MergeRun run = run_merge(ws, {"--file-path", "dir/nb.ipynb"});
    EXPECT_EQ(run.result.exit_status, 0) << run.result.err;
    EXPECT_EQ(run.result.err, "");
    // The call to front() is evaluated only when the check fails, that is when the vector has an
    // element; on an empty vector it would be undefined.
    EXPECT_TRUE(run.tmp_left.empty()) << "left in TMPDIR: " << run.tmp_left.front();
    EXPECT_EQ(ws.listing(), (std::vector<std::string>{"base.ipynb", "current.ipynb", "incoming.ipynb"}));
    const std::string text = read_bytes(ws.current_path());
    // No line feed is accepted anywhere, not even at the end of the file. Those inside sources
    // must therefore appear as JSON escapes.
    EXPECT_EQ(text.find('\n'), std::string::npos);
    return json::parse(text);
}

std::string joined_source(const Value& document, std::size_t cell) {
    std::string text;
    const Value& source = cells_of(document).at(cell).as_object().at("source");
    for (const Value& line : source.as_array()) text += line.as_string();
    return text;
}

TEST(MergeAbsorbed, GitRefusingASourceWithANulByteKeepsTheCurrentSource) {
    Workspace ws;
    // The length 8 is needed because a string built from the bare literal would stop at the NUL
    // byte, after 5 characters.
    set_source(ws.current, 0, {std::string("x = '\0'\n", 8), "y = 2\n"});
    set_source(ws.incoming, 0, {"x = 1\n", "y = 20\n"});
    ws.write();
    const Value merged = merged_by_command(ws);
    // The expected text is 8 + 6 = 14 bytes, both lines from the current version. The incoming y =
    // 20 is not taken, since the source is kept whole and not merged line by line.
    EXPECT_EQ(joined_source(merged, 0), std::string("x = '\0'\ny = 2\n", 14));
}

TEST(MergeAbsorbed, AConflictInEveryBothEditedCellIsMarkedInEach) {
    Workspace ws;
    for (std::size_t i = 0; i < 3; ++i) {
        set_source(ws.current, i, {"current " + std::to_string(i) + "\n", "same\n"});
        set_source(ws.incoming, i, {"incoming " + std::to_string(i) + "\n", "same\n"});
    }
    ws.write();
    const Value merged = merged_by_command(ws);
    ASSERT_EQ(cells_of(merged).size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string source = joined_source(merged, i);
        // The marker and the numbered line after it are searched as one text, which proves that
        // each cell got its own conflict and not a neighbour's.
        EXPECT_NE(source.find("<<<<<<< dir/nb.ipynb-current\ncurrent " + std::to_string(i) + "\n"), std::string::npos) << source;
        EXPECT_NE(source.find(">>>>>>> dir/nb.ipynb-incoming\n"), std::string::npos) << source;
        EXPECT_EQ(source.find(ws.dir()), std::string::npos) << "a temporary path in the labels: " << source;
    }
}

TEST(MergeAbsorbed, AnEmptyCellsArrayEverywhereIsWrittenEmpty) {
    Workspace ws;
    // as_object() gives a changeable object even through a pointer to const, so this edits the
    // workspace's own documents.
    for (const Value* d : {&ws.current, &ws.base, &ws.incoming}) d->as_object().set("cells", Value::array());
    ws.write();
    const Value merged = merged_by_command(ws);
    EXPECT_TRUE(cells_of(merged).empty());
    // The notebook's parameters must survive although there are no cells to merge.
    EXPECT_EQ(parameters_of(merged).size(), 2u);
}

// Only the incoming version changes the name, so finding clean2 at the target proves that the
// merge was written there. The mode 0444 must be carried over to the new file.
TEST(MergeAbsorbed, ASymlinkedReadOnlyCurrentFileIsReplacedAtItsTargetWithItsMode) {
    Workspace ws;
    canvas_of(ws.incoming, 1).set("name", Value("clean2"));
    ws.write();
    ::mkdir(ws.path("real").c_str(), 0755);
    const std::string target = ws.path("real/nb.ipynb");
    ::rename(ws.current_path().c_str(), target.c_str());
    ::chmod(target.c_str(), 0444);
    // A relative link target is resolved from the directory of the link, so real/nb.ipynb is found
    // whatever the working directory is.
    ASSERT_EQ(::symlink("real/nb.ipynb", ws.current_path().c_str()), 0);
    const MergeRun run = run_merge(ws);
    ASSERT_EQ(run.result.exit_status, 0) << run.result.err;
    struct stat link {}, st {};
    // lstat looks at the link itself, while the stat below looks at the file it leads to.
    ASSERT_EQ(::lstat(ws.current_path().c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode)) << "the link was replaced by a file";
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(canvas_of(json::parse(read_bytes(target)), 1).at("name").as_string(), "clean2");
    EXPECT_EQ(list_dir(ws.path("real")), std::vector<std::string>{"nb.ipynb"});
}

// 200 x 1,048,576 = 209,715,200 bytes, which fits in 32 unsigned bits.
const std::size_t kHuge = 200u << 20;  // 200 MB

TEST(HugeInput, A200MegabyteSourceLineMerges) {
    Workspace ws;
    set_source(ws.current, 1, {std::string(kHuge, 'q') + "\n"});
    ws.write();
    const Value merged = merged_by_command(ws);
    // The extra byte is the line feed that ends the source line.
    EXPECT_EQ(joined_source(merged, 1).size(), kHuge + 1);
}

TEST(HugeInput, AnUnterminated200MegabyteStringFailsCleanly) {
    Workspace ws;
    ws.write();
    const std::string before = read_bytes(ws.current_path());
    // The opening quote is the 12th character of the text, which gives the expected column 12: the
    // error points at where the string starts, not at the end of the input 200 MB later.
    write_bytes(ws.base_path(), "{\"cells\": [\"" + std::string(kHuge, 'q'));
    const MergeRun run = run_merge(ws);
    expect_clean_failure(run, ws, {"{base}", "Unterminated string starting at", "column 12"});
    EXPECT_EQ(read_bytes(ws.current_path()), before);
}

}  // namespace
}  // namespace olvex::testing
