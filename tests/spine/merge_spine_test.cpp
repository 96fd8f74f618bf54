// merge_files as a whole: reading, the cell maps, parent clean-up, assembly and the one-step
// replacement of the current file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "olvex/errors.hpp"
#include "olvex/json/reader.hpp"
#include "olvex/json/writer.hpp"
#include "olvex/notemerge/merge.hpp"
#include "test_files.hpp"

namespace {

using olvex::merge_files;
using olvex::json::parse;
using olvex::json::to_text;
using olvex::testing::read_file;
using olvex::testing::TempDir;
using olvex::testing::write_file;

// Each test writes three small notebooks into a directory of its own, runs the merge on them and
// reads back the current file, the one the merge rewrites. Most tests pass the same text as all
// three versions, so that nothing is left to reconcile and the result shows only what clean-up and
// assembly do. The failure tests check the message as well as the current file, which must keep
// the bytes it had before the call.
const std::string kFixtures = std::string(OLVEX_TEST_DATA) + "/fixtures/";

// Writes the three versions and merges them; returns the current file's path.
std::string merge_texts(const TempDir& dir, const std::string& base, const std::string& current,
                        const std::string& incoming, const std::string& file_path = "nb.ipynb") {
    // All three files must exist before the merge runs, and writing them here replaces whatever an
    // earlier call left, so a test may call this twice on one directory. A throwing merge passes
    // straight through to the caller, with the files still in place to look at.
    write_file(dir.file("base"), base);
    write_file(dir.file("current"), current);
    write_file(dir.file("incoming"), incoming);
    merge_files(dir.file("base"), dir.file("current"), dir.file("incoming"), file_path);
    return dir.file("current");
}

// Both arguments are spliced in as raw JSON, so a test can pass broken cells as easily as valid
// ones. The spacing is the one the merge writes, one space after each colon and comma, which lets
// a test compare the output with this very string.
std::string notebook(const std::string& cells, const std::string& parameters = "[]") {
    return R"({"cells": )" + cells + R"(, "metadata": {"canvas": {"parameters": )" + parameters + "}}}";
}

TEST(MergeSpine, AnUnchangedNotebookIsRewrittenInTheTextForm) {
    // Indented, non-ASCII, big integers, NaN: the result is python3's json.dumps(json.load(f)).
    TempDir dir;
    const std::string text = read_file(kFixtures + "indented.ipynb");
    const std::string current = merge_texts(dir, text, text, text);
    EXPECT_EQ(read_file(current), read_file(kFixtures + "indented.expected"));
}

TEST(MergeSpine, AnEmptyNotebookStaysEmpty) {
    TempDir dir;
    const std::string nb = notebook("[]");
    EXPECT_EQ(read_file(merge_texts(dir, nb, nb, nb)), R"({"cells": [], "metadata": {"canvas": {"parameters": []}}})");
}

TEST(MergeSpine, ParentsOfNamedCellsAreCutDownToNamedCellsOfTheResult) {
    TempDir dir;
    const std::string nb = notebook(R"([
        {"metadata": {"canvas": {"id": "a", "name": "load"}}},
        {"metadata": {"canvas": {"id": "u", "name": ""}}},
        {"metadata": {"canvas": {"id": "b", "name": "train", "parents": [
            {"id": "a", "name": "load", "extra": 1}, {"id": "gone", "name": "x"}, {"id": "u"}]}}},
        {"metadata": {"canvas": {"id": "c", "parents": [{"id": "gone", "name": "x"}]}}},
        {"metadata": {"canvas": {"id": "d", "name": "plot", "parents": [{"id": "a", "name": "load"}, {"id": "u"}, {"id": "gone"}]}}},
        {"metadata": {"canvas": {"id": "e", "name": "fit", "parents": [{"id": "a"}, {"id": "b", "name": "train"}]}}},
        {"metadata": {"canvas": {"id": "f", "name": "save"}}},
        {"metadata": {"canvas": {"id": "g", "name": "show", "parents": null}}}])");
    const auto merged = parse(read_file(merge_texts(dir, nb, nb, nb)));
    const auto& cells = merged.as_object().at("cells").as_array();
    // Takes a cell's position in the result. No id repeats here and no cell is dropped, so
    // positions are those of the input: 2 is "b", 3 is "c" and so on up to 7 for "g".
    auto parents = [&](std::size_t i) {
        return to_text(cells[i].as_object().at("metadata").as_object().at("canvas").as_object().at("parents"));
    };
    // Of the three links of "b", only "a" survives, stripped of "name" and "extra". "gone" matches
    // no cell, and "u" is a cell whose name is the empty text, which counts as unnamed.
    EXPECT_EQ(parents(2), R"([{"id": "a"}])");
    // An unnamed cell keeps its links; the change test has removed their "name" members.
    EXPECT_EQ(parents(3), R"([{"id": "gone"}])");
    // Links that are ids alone already lose those to cells that are gone or unnamed too.
    EXPECT_EQ(parents(4), R"([{"id": "a"}])");
    // Both links lead to named cells, so neither is lost and their order holds; only the "name" of
    // the second goes.
    EXPECT_EQ(parents(5), R"([{"id": "a"}, {"id": "b"}])");
    // A named cell without parents, or with null ones, gets an empty list.
    EXPECT_EQ(parents(6), "[]");
    EXPECT_EQ(parents(7), "[]");
}

// A named cell's list that holds only links to named cells, each its "id" alone, stays as it
// is; any other entry (a link elsewhere, more members, an id that is no text) has the list cut
// down as above.
TEST(MergeSpine, ParentListsOfIdLinksToNamedCellsComeOutAsTheyWere) {
    // The rows cover a repeated link, which is not reduced to one, and a numeric link id, which is
    // dropped without an error although a cell's own numeric id is refused.
    const struct {
        const char* parents;  // of the cell "train"; nullptr: no parents member
        const char* expected;
    } cases[] = {
        {R"([{"id": "a"}, {"id": "p"}])", R"([{"id": "a"}, {"id": "p"}])"},
        {R"([{"id": "a"}, {"id": "a"}])", R"([{"id": "a"}, {"id": "a"}])"},
        {R"([{"id": "a"}, {"id": "u"}])", R"([{"id": "a"}])"},
        {R"([{"id": "gone"}, {"id": "p"}])", R"([{"id": "p"}])"},
        {R"([{"id": "u"}])", "[]"},
        {R"([{"id": "a"}, {"id": 7}])", R"([{"id": "a"}])"},
        {R"([{"id": "p", "colour": 1}, {"id": "a"}])", R"([{"id": "p"}, {"id": "a"}])"},
        {"[]", "[]"},
        {nullptr, "[]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parents ? c.parents : "(none)");
        TempDir dir;
        // A null row leaves this text empty, so the cell has no "parents" member at all, which is
        // a different input from an empty list.
        const std::string train = c.parents ? std::string(R"(, "parents": )") + c.parents : std::string();
        const std::string nb = notebook(R"([
            {"metadata": {"canvas": {"id": "a", "name": "load"}}},
            {"metadata": {"canvas": {"id": "p", "name": "prep"}}},
            {"metadata": {"canvas": {"id": "u", "name": ""}}},
            {"metadata": {"canvas": {"id": "t", "name": "train")" + train + "}}}]");
        const auto merged = parse(read_file(merge_texts(dir, nb, nb, nb)));
        const auto& cells = merged.as_object().at("cells").as_array();
        EXPECT_EQ(to_text(cells[3].as_object().at("metadata").as_object().at("canvas").as_object().at("parents")), c.expected);
    }
}

TEST(MergeSpine, AParentEntryWithoutAnIdInANamedCellFailsAndLeavesTheFile) {
    TempDir dir;
    // The link has a name but no "id". Unlike an id that leads nowhere, which is dropped quietly,
    // a missing one stops the whole merge.
    const std::string nb = notebook(R"([{"metadata": {"canvas": {"id": "a", "name": "n", "parents": [{"name": "x"}]}}}])");
    EXPECT_THROW(merge_texts(dir, nb, nb, nb), olvex::KeyError);
    EXPECT_EQ(read_file(dir.file("current")), nb);
}

TEST(MergeSpine, ARepeatedCellIdKeepsTheLaterCellAtTheEarlierPosition) {
    TempDir dir;
    // The member "n" tells the two cells "a" apart. The third cell takes over the place of the
    // first, so the order 1, 2, 3 comes out as 3, 2.
    const std::string nb = notebook(R"([
        {"n": 1, "metadata": {"canvas": {"id": "a"}}},
        {"n": 2, "metadata": {"canvas": {"id": "b"}}},
        {"n": 3, "metadata": {"canvas": {"id": "a"}}}])");
    const auto merged = parse(read_file(merge_texts(dir, nb, nb, nb)));
    EXPECT_EQ(to_text(merged.as_object().at("cells")),
              R"([{"n": 3, "metadata": {"canvas": {"id": "a"}}}, {"n": 2, "metadata": {"canvas": {"id": "b"}}}])");
}

TEST(MergeSpine, TopLevelMembersComeFromTheCurrentVersion) {
    TempDir dir;
    const std::string base = R"({"cells": [], "metadata": {"kernelspec": "py3", "canvas": {"parameters": []}}, "nbformat": 4})";
    // Only the incoming side changed "kernelspec" and "nbformat", a change that an ordinary
    // three-way merge would take over. The result still has "py3" and 4, because these members are
    // not merged at all.
    const std::string incoming = R"({"cells": [], "metadata": {"kernelspec": "py4", "canvas": {"parameters": []}}, "nbformat": 5})";
    EXPECT_EQ(read_file(merge_texts(dir, base, base, incoming)), base);
}

TEST(MergeSpine, FilePathOnlyLabelsAndNeverNamesTheWrittenFile) {
    TempDir dir;
    const std::string nb = notebook("[]");
    // This path lies in the same writable directory, so a merge that wrote to its label would
    // succeed in creating the file and be caught.
    const std::string elsewhere = dir.file("elsewhere.ipynb");
    merge_texts(dir, nb, nb, nb, elsewhere);
    EXPECT_FALSE(std::filesystem::exists(elsewhere));
    EXPECT_EQ(read_file(dir.file("current")), nb);
}

// One set of inputs that the merge must reject. The message part need only occur somewhere in the
// error text; rows that spell out the label and version also pin down which input gets the blame.
struct Refusal {
    const char* name;
    std::string base, current, incoming;
    const char* message_part;
};

class MergeRefusal : public testing::TestWithParam<Refusal> {};

// Every failure leaves the current file byte-identical and nothing else in its folder.
TEST_P(MergeRefusal, FailsBeforeTouchingTheCurrentFile) {
    const auto& c = GetParam();
    TempDir dir;
    // This check swallows the exception, so the merge is run a second time below to read its
    // message.
    EXPECT_THROW(merge_texts(dir, c.base, c.current, c.incoming), olvex::Error) << c.name;
    EXPECT_EQ(read_file(dir.file("current")), c.current) << c.name;
    try {
        merge_texts(dir, c.base, c.current, c.incoming);
    } catch (const olvex::Error& e) {
        EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << c.name << ": " << e.what();
    }
    std::size_t files = 0;
    // Adds one for each regular file. The three inputs make 3, so a temporary file left behind by
    // a failed replacement would show as a fourth.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) files += entry.is_regular_file();
    EXPECT_EQ(files, 3u) << c.name;
}

// Valid filler for the versions that a case does not break, so that the failure can come only from
// the broken one.
const std::string kOk = notebook(R"([{"metadata": {"canvas": {"id": "a"}}}])");

// The texts stand in the order base, current, incoming, and messages call the base the "ancestor
// version". Where the current version is the broken one, its broken bytes are what must survive.
INSTANTIATE_TEST_SUITE_P(Cases, MergeRefusal, testing::Values(
    Refusal{"broken base", "{", kOk, kOk, "nb.ipynb: ancestor version: Expecting"},
    Refusal{"trailing text in incoming", kOk, kOk, kOk + "x", "nb.ipynb: incoming version: Extra data"},
    Refusal{"byte-order mark", kOk, "\xEF\xBB\xBF" + kOk, kOk, "byte-order mark"},
    Refusal{"invalid UTF-8", kOk, kOk, "{\"cells\": [\"\xff\"]}", "nb.ipynb: incoming version: not UTF-8"},
    Refusal{"no cells", kOk, R"({"metadata": {"canvas": {"parameters": []}}})", kOk,
            "nb.ipynb: current version: missing key 'cells'"},
    Refusal{"cells not an array", R"({"cells": {}})", kOk, kOk, "'cells' must be an array"},
    Refusal{"cell without metadata", notebook("[{}]"), kOk, kOk, "missing key 'metadata'"},
    Refusal{"cell without canvas", kOk, notebook(R"([{"metadata": {}}])"), kOk, "missing key 'canvas'"},
    Refusal{"cell without id", kOk, kOk, notebook(R"([{"metadata": {"canvas": {}}}])"), "missing key 'id'"},
    Refusal{"numeric id", kOk, notebook(R"([{"metadata": {"canvas": {"id": 3}}}])"), kOk, "'id' must be a text"},
    Refusal{"cell not an object", kOk, notebook("[3]"), kOk, "'cell' must be a JSON object"},
    Refusal{"not a notebook", kOk, "[]", kOk, "'notebook' must be an object"},
    Refusal{"no parameters", kOk, R"({"cells": [], "metadata": {"canvas": {}}})", kOk, "missing key 'parameters'"}));

// git's three files are temporary ones: an error names the work-tree path and the version.
// Called on files of their own (the labels naming the current file), each names its file.
TEST(MergeSpine, AMissingFileIsNamedByTheWorkTreePathAndItsVersion) {
    TempDir dir;
    write_file(dir.file("current"), kOk);
    const struct {
        // In the first case the label differs from the current file's path, so the label stands in
        // for the missing file's name. In the second the two are equal, and the error gives the
        // missing file's own path.
        std::string file_path, expected;
    } cases[] = {{"nb.ipynb", "nb.ipynb: ancestor version: cannot open: No such file or directory"},
                 {dir.file("current"), dir.file("nope") + ": ancestor version: cannot open: No such file or directory"}};
    for (const auto& c : cases) {
        try {
            merge_files(dir.file("nope"), dir.file("current"), dir.file("current"), c.file_path);
            FAIL();
        } catch (const olvex::SystemError& e) {
            EXPECT_EQ(std::string(e.what()), c.expected);
        }
    }
    EXPECT_EQ(read_file(dir.file("current")), kOk);
}

TEST(MergeSpine, TheReplacedFileKeepsItsPermissionsAndSymbolicLinksAreFollowed) {
    TempDir dir;
    // The line breaks make this differ from the merge's one-line form, so a rewrite is visible
    // even though no content changes.
    const std::string indented = "{\n  \"cells\": [],\n  \"metadata\": {\"canvas\": {\"parameters\": []}}\n}\n";
    write_file(dir.file("base"), indented);
    write_file(dir.file("target"), indented);
    ::chmod(dir.file("target").c_str(), 0640);
    // The link's target is relative and resolves against the directory that holds the link, not
    // the working directory of the test.
    std::filesystem::create_symlink("target", dir.file("link"));
    merge_files(dir.file("base"), dir.file("link"), dir.file("base"), "nb.ipynb");
    // Renaming a new file over the link's own path would replace the link with a regular file and
    // leave the target with its old text; this check and the next rule out both.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link")));
    EXPECT_EQ(read_file(dir.file("target")), R"({"cells": [], "metadata": {"canvas": {"parameters": []}}})");
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("target").c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions with the set-id and sticky bits,
    // so 0640 must match exactly.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

}  // namespace
