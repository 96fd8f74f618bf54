// The pieces of the olvex program that need no git: the leftover-conflict check, the driver
// line and the editing of attributes files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "olvex/attributes_file.hpp"
#include "olvex/conflict_check.hpp"
#include "olvex/driver_line.hpp"
#include "olvex/driver_mode.hpp"
#include "olvex/errors.hpp"
#include "olvex/json/reader.hpp"

namespace olvex::front {
namespace {

// The tests feed small JSON notebooks, driver lines and attributes files to the code and compare
// the exact texts that come back. For the conflict check, cell and notebook build the JSON, and
// conflicts_of parses it and turns each finding into one "where: what" string, so a single
// comparison covers order, position and wording. The driver line is tested both as it is written
// and as it is read back into flags. The attributes tests work on real files in a temporary
// directory made for each test, where save must come before the file is read again.
std::vector<std::string> conflicts_of(const std::string& notebook) {
    std::vector<std::string> out;
    for (const Conflict& c : find_conflicts(json::parse(notebook))) out.push_back(c.where + ": " + c.what);
    return out;
}

// Both arguments are raw JSON and go in unescaped, so a caller passes the quotes of a string
// itself and can also pass null or an array. Cells built here share the id "c".
std::string cell(const std::string& name_json, const std::string& source_json) {
    return R"({"cell_type": "code", "source": )" + source_json +
           R"(, "metadata": {"canvas": {"id": "c", "name": )" + name_json + "}}}";
}

// The cells come as bare JSON items joined by commas, while the parameters come as a whole array
// with its brackets.
std::string notebook(const std::string& cells, const std::string& parameters = "[]") {
    return R"({"cells": [)" + cells + R"(], "metadata": {"canvas": {"parameters": )" + parameters + "}}}";
}

TEST(ConflictCheck, CleanNotebookHasNoConflicts) {
    // Near misses throughout: "<<<" without the space that belongs to the mark, a marker that does
    // not start its line, and runs of ten and three equals signs. One parameter has no name at
    // all, which is no error.
    const std::string cells = cell(R"("load <<<x")", R"(["a = 1\n", "# <<<<<<< not at the start\n", "==========\n", "b\n"])") +
                              ", " + cell("null", R"("x\n=== \n")");
    EXPECT_TRUE(conflicts_of(notebook(cells, R"([{"name": "rate>>>", "value": 1}, {"value": 2}])")).empty());
}

TEST(ConflictCheck, MarkedNamesOfCellsAndParameters) {
    // A mark counts in the middle of a name too, as in "train >>> x", and a name with both marks
    // gives one finding, not two. Cells are counted from 1 and come before the parameters.
    const std::string cells = cell(R"("<<< load")", "[]") + ", " + cell(R"("train >>> x")", "[]") + ", " +
                              cell(R"("<<< >>> both")", "[]");
    EXPECT_EQ(conflicts_of(notebook(cells, R"([{"name": ">>> rate"}, {"name": "plain"}, {"name": "<<< rate"}])")),
              (std::vector<std::string>{
                  R"(cell 1 "<<< load": the name carries the conflict mark "<<< " (the current side))",
                  R"(cell 2 "train >>> x": the name carries the conflict mark ">>> " (the incoming side))",
                  R"(cell 3 "<<< >>> both": the name carries both conflict marks ("<<< " and ">>> "))",
                  R"(parameter ">>> rate": the name carries the conflict mark ">>> " (the incoming side))",
                  R"(parameter "<<< rate": the name carries the conflict mark "<<< " (the current side))",
              }));
}

TEST(ConflictCheck, MarkerLinesInSourcesWithTheirLineNumbers) {
    // A region as git merge-file writes it, in an array of lines, in one text, and in array
    // items that hold several lines each; an unnamed cell is named by its position.
    const std::string region = R"("a\n<<<<<<< nb.ipynb-current\nx\n=======\ny\n>>>>>>> nb.ipynb-incoming\n")";
    // Lines are counted across array items. In the third cell the first item holds three lines and
    // the second starts at the fourth, so the markers are on the first, third and fifth. A
    // carriage return before the line feed does not hide a marker.
    const std::string cells =
        cell(R"("split")", R"(["a\n", "<<<<<<< nb.ipynb-current\n", "x\n", "=======\n", "y\n", ">>>>>>> nb.ipynb-incoming\n"])") +
        ", " + cell("null", region) + ", " + cell(R"("items")", R"(["<<<<<<< a\nb\n||||||| base\r\n", "c\n=======\r\nd"])");
    EXPECT_EQ(conflicts_of(notebook(cells)), (std::vector<std::string>{
                                                 R"(cell 1 "split": conflict markers in the source, lines 2, 4, 6)",
                                                 R"(cell 2: conflict markers in the source, lines 2, 4, 6)",
                                                 R"(cell 3 "items": conflict markers in the source, lines 1, 3, 5)",
                                             }));
}

TEST(ConflictCheck, MarkerLines) {
    struct Case {
        const char* line;
        bool marker;
    };
    // The opening and closing markers need a space after their seven characters. The separator
    // must be the whole line, apart from a carriage return, and the base marker may stand alone or
    // carry a label.
    for (const Case& c : {Case{"<<<<<<< a-current", true}, Case{">>>>>>> a-incoming", true}, Case{"=======", true},
                          Case{"=======\r", true}, Case{"|||||||", true}, Case{"||||||| base", true},
                          Case{"<<<<<<<", false}, Case{"<<<<<<<x", false}, Case{"========", false},
                          Case{"======= x", false}, Case{" <<<<<<< a", false}, Case{"<<< name", false}, Case{"", false}}) {
        EXPECT_EQ(is_marker_line(c.line), c.marker) << '"' << c.line << '"';
    }
}

TEST(ConflictCheck, CellsWithoutCanvasAreReadForTheirSourceOnly) {
    // The second cell has no source and the notebook no metadata; both are accepted and skipped.
    // With a single hit the message uses the singular "marker" and "line".
    EXPECT_EQ(conflicts_of(R"({"cells": [{"cell_type": "markdown", "source": [">>>>>>> x\n"]}, {"metadata": {}}]})"),
              (std::vector<std::string>{"cell 1: conflict marker in the source, line 1"}));
}

TEST(ConflictCheck, SeparatorLinesCountOnlyInsideARegion) {
    // A heading underline or a lone separator is text; inside a region, and inside one that
    // lost its closing line, it is a marker; a closing line counts even without its opening.
    struct Case {
        const char* source;
        const char* found;  // the lines reported, or "" for none
    };
    // In the third case the closing line ends the region, so the separator after it is text again.
    // In the second, the base marker opens no region, so neither line counts. In the last, the
    // separator comes before any opening and is skipped, while the closing line is still reported.
    for (const Case& c : {Case{R"(["Title\n", "=======\n", "text\n"])", ""},
                          Case{R"(["|||||||\n", "=======\n"])", ""},
                          Case{R"(["<<<<<<< a\n", "x\n", "=======\n", "y\n", ">>>>>>> b\n", "=======\n"])", "lines 1, 3, 5"},
                          Case{R"(["<<<<<<< a\n", "x\n", "=======\n", "y\n"])", "lines 1, 3"},
                          Case{R"(["=======\n", "y\n", ">>>>>>> b\n"])", "line 3"}}) {
        const std::vector<std::string> found = conflicts_of(notebook(cell(R"("md")", c.source)));
        if (std::string(c.found).empty()) {
            EXPECT_TRUE(found.empty()) << c.source;
        } else {
            // A cell gives one finding however many markers it has; the check also guards the
            // access to found[0].
            ASSERT_EQ(found.size(), 1u) << c.source;
            EXPECT_THAT(found[0], ::testing::EndsWith(c.found)) << c.source;
        }
    }
}

TEST(ConflictCheck, DocumentsThatAreNoNotebooksAreErrors) {
    // A missing "cells" is a KeyError and a value of the wrong kind a TypeError. Optional parts
    // may be absent, but once present they must have the right type, down to the items of a source
    // array.
    EXPECT_THROW(conflicts_of("[]"), TypeError);
    EXPECT_THROW(conflicts_of("{}"), KeyError);
    EXPECT_THROW(conflicts_of(R"({"cells": {}})"), TypeError);
    EXPECT_THROW(conflicts_of(R"({"cells": [1]})"), TypeError);
    EXPECT_THROW(conflicts_of(R"({"cells": [{"source": 5}]})"), TypeError);
    EXPECT_THROW(conflicts_of(R"({"cells": [{"source": ["a", 5]}]})"), TypeError);
    EXPECT_THROW(conflicts_of(R"({"cells": [], "metadata": {"canvas": {"parameters": {}}}})"), TypeError);
    EXPECT_THROW(conflicts_of(R"({"cells": [], "metadata": {"canvas": {"parameters": [3]}}})"), TypeError);
}

TEST(DriverLine, QuotesThePathForTheShellAndEscapesPlaceholders) {
    struct Case {
        const char* path;
        const char* line_start;
    };
    // Quotes are added only where the shell would read the path differently, including a leading
    // tilde. A single quote inside closes the quoting, is escaped and opens it again. A percent
    // sign is doubled, quoted or not, because git expands placeholders in this line, but it causes
    // no quoting by itself: "100%" becomes "100%%".
    for (const Case& c : {Case{"/usr/bin/olvexmerge", "/usr/bin/olvexmerge "},
                          Case{"/opt/my tools/olvexmerge", "'/opt/my tools/olvexmerge' "},
                          Case{"/o/it's/olvexmerge", "'/o/it'\\''s/olvexmerge' "},
                          Case{"/o/100%/olvexmerge", "/o/100%%/olvexmerge "},
                          Case{"/o/$HOME/`x`;a=b/olvexmerge", "'/o/$HOME/`x`;a=b/olvexmerge' "},
                          Case{"/o/%A x/olvexmerge", "'/o/%%A x/olvexmerge' "},
                          Case{"~/olvexmerge", "'~/olvexmerge' "}}) {
        EXPECT_EQ(driver_line(c.path), std::string(c.line_start) + std::string(kDriverArguments)) << c.path;
    }
    // The loop builds its expected text from the same constant, so only this check pins the
    // arguments themselves.
    EXPECT_EQ(kDriverArguments, "--base-file=%O --current-file=%A --incoming-file=%B --file-path=%P");
}

TEST(DriverLine, GitModeReadsBackFromTheLine) {
    // The program path deliberately contains an option's name and a space, to show that the quoted
    // path is not taken for a flag.
    const std::string git = driver_line("/opt/--summary x/olvexmerge", DriverMode::Git);
    EXPECT_EQ(git, driver_line("/opt/--summary x/olvexmerge") + " " + std::string(kGitModeArguments));
    EXPECT_TRUE(flags_of(git).all());
    // A word that only holds an option's name, or a program path that does, switches nothing on.
    const DriverFlags plain = flags_of(driver_line("/opt/--summary x/olvexmerge") + " --summary-of-it x--keep-layout");
    EXPECT_TRUE(plain.none());
    // A tab separates words as well as a space does.
    const DriverFlags some = flags_of("olvexmerge --base-file=%O\t--conflict-status --text-fallback");
    EXPECT_TRUE(some.conflict_status && some.text_fallback && !some.keep_layout && !some.summary);

    // The description has three forms: all flags set, some set with the absent options listed, and
    // none set.
    EXPECT_EQ(describe(flags_of(git)), "git mode: git stops on conflicts, merged files keep their layout, "
                                       "other files get git's text merge, one summary line per notebook");
    EXPECT_EQ(describe(some), "part of the git mode: git stops on conflicts, other files get git's text merge; "
                              "without --keep-layout, --summary (olvex register writes the whole git mode)");
    EXPECT_THAT(describe(plain), ::testing::StartsWith("plain: exit status 0 on conflicts"));
}

class AttributesFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array is needed because mkdtemp replaces the X characters in place.
        char dir[] = "/tmp/olvex-attributes-XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        dir_ = dir;
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    // The stream is a temporary, closed at the end of the statement, so the text is in the file
    // when the helper returns.
    void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    // A file that cannot be opened reads as an empty string, so a missing file shows up as a
    // failed comparison.
    std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string dir_;
};

TEST_F(AttributesFileTest, AddsALineKeepingWhatIsThereAndCreatingFolders) {
    // Neither folder exists yet. A missing file is read as one without lines, and saving creates
    // the folders and the file.
    const std::string path = dir_ + "/a/b/attributes";
    AttributesFile fresh(path);
    EXPECT_FALSE(fresh.has_driver_line("*.ipynb", "olvex"));
    fresh.add_driver_line("*.ipynb", "olvex");
    fresh.save();
    EXPECT_EQ(read(path), "*.ipynb merge=olvex\n");

    const std::string existing = dir_ + "/.gitattributes";
    write(existing, "*.png binary\n# *.ipynb merge=olvex\n*.txt text");  // no final line feed
    ::chmod(existing.c_str(), 0640);
    AttributesFile file(existing);
    EXPECT_FALSE(file.has_driver_line("*.ipynb", "olvex"));  // a comment is no line
    file.add_driver_line("*.ipynb", "olvex");
    file.save();
    // The old text had no final line feed, so one must be put in first; otherwise the new line
    // would run on from "*.txt text".
    EXPECT_EQ(read(existing), "*.png binary\n# *.ipynb merge=olvex\n*.txt text\n*.ipynb merge=olvex\n");
    struct stat st {};
    ASSERT_EQ(::stat(existing.c_str(), &st), 0);
    // The mask drops the file type bits; saving must leave the permissions set above as they were.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_TRUE(AttributesFile(existing).has_driver_line("*.ipynb", "olvex"));
}

TEST_F(AttributesFileTest, FindsAndRemovesOnlyLinesOfThatDriver) {
    const std::string path = dir_ + "/.gitattributes";
    // Blanks, tabs and a carriage return around a line do not matter. A longer driver name or a
    // further attribute such as diff=x makes it a different line, which must survive the removal.
    write(path, "  *.ipynb\tmerge=olvex  \r\nnb/*.nb merge=olvex\n*.ipynb merge=olvex2\n*.ipynb merge=olvex diff=x\n*.md text\n");
    AttributesFile file(path);
    EXPECT_TRUE(file.has_driver_line("*.ipynb", "olvex"));
    EXPECT_TRUE(file.has_driver_line("nb/*.nb", "olvex"));
    EXPECT_FALSE(file.has_driver_line("*.nb", "olvex"));
    // Removal goes by driver alone, whatever the pattern, and returns the lines as they stood,
    // carriage return included but without the line feed.
    EXPECT_EQ(file.remove_driver_lines("olvex"), (std::vector<std::string>{"  *.ipynb\tmerge=olvex  \r", "nb/*.nb merge=olvex"}));
    file.save();
    EXPECT_EQ(read(path), "*.ipynb merge=olvex2\n*.ipynb merge=olvex diff=x\n*.md text\n");
}

TEST_F(AttributesFileTest, WritesThroughASymbolicLink) {
    const std::string target = dir_ + "/real", link = dir_ + "/link";
    write(target, "*.md text\n");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    AttributesFile file(link);
    file.add_driver_line("*.ipynb", "olvex");
    file.save();
    struct stat st {};
    // lstat looks at the link itself, so this fails if saving puts a regular file in its place.
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(read(target), "*.md text\n*.ipynb merge=olvex\n");
}

TEST_F(AttributesFileTest, AnUnreadableFileIsAnError) {
    const std::string path = dir_ + "/dir";
    // A directory cannot be read as a file even by root, whom permission bits would not stop.
    // Unlike a missing file, it makes the constructor throw.
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    EXPECT_THROW(AttributesFile{path}, SystemError);
}

}  // namespace
}  // namespace olvex::front
