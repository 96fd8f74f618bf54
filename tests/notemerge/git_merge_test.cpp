// End to end: a real `git merge` of two branches that changed one notebook, with olvexmerge
// registered as the merge driver for *.ipynb.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "notebook_builder.hpp"

namespace olvex::test {
namespace {

// Wraps a string in single quotes so that sh takes it as one word with nothing expanded. Nothing
// is escaped, so the string must hold no single quote itself.
std::string quoted(const std::string& s) { return "'" + s + "'"; }

class GitMerge : public testing::Test {
protected:
    TempDir repo;

    void SetUp() override {
        const char* build = std::getenv("OLVEX_BUILD_DIR");
        // A skip in SetUp also keeps the test body from running, so no test sees an empty driver_.
        if (build == nullptr) GTEST_SKIP() << "OLVEX_BUILD_DIR is not set";
        driver_ = std::string(build) + "/scripts/olvexmerge";
        ASSERT_TRUE(std::filesystem::exists(driver_)) << driver_;
        ASSERT_EQ(git("init -q -b main"), 0);
        ASSERT_EQ(git("config user.name Tester"), 0);
        ASSERT_EQ(git("config user.email tester@example.invalid"), 0);
        // git replaces the placeholders when it runs the driver: %O, %A and %B are temporary files
        // with the ancestor's, current and incoming text, %P is the path in the repository. git
        // takes the result from the %A file and exit status 0 as a clean merge.
        ASSERT_EQ(git("config merge.olvex.driver " +
                      quoted(driver_ + " --base-file %O --current-file %A --incoming-file %B --file-path %P")), 0);
        // The attribute's value must match the middle part of merge.olvex.driver. The first commit
        // adds this file along with the notebook.
        write_text(repo.file(".gitattributes"), "*.ipynb merge=olvex\n");
    }

    // Runs git in the repository, with no user or system configuration; returns its exit status.
    int git(const std::string& args) {
        const std::string cmd = "cd " + quoted(repo.path().string()) +
                                " && GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null git " + args + " >/dev/null 2>&1";
        // system() gives a wait status, not an exit status. A run that did not exit normally
        // becomes -1, which no test expects.
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    void commit(const Value& nb, const std::string& message) {
        write_text(repo.file("nb.ipynb"), json::to_text(nb));
        ASSERT_EQ(git("add -A"), 0);
        ASSERT_EQ(git("commit -q -m " + quoted(message)), 0);
    }

    std::string driver_;
};

TEST_F(GitMerge, ConflictsEndUpMarkedInsideACleanlyMergedNotebook) {
    commit(notebook({C("c1").name("load").src({"x = 1\n"}), C("c2").name("train").src({"fit()\n"})}), "base");
    ASSERT_EQ(git("checkout -q -b feature"), 0);
    commit(notebook({C("c1").name("load").src({"x = 3\n"}), C("c2").name("fit").src({"fit()\n"})}), "incoming");
    ASSERT_EQ(git("checkout -q main"), 0);
    // With a commit on main as well, git cannot fast-forward and has to call the driver. Cell c1
    // has its source changed on both sides; c2 is renamed on one side and has its source edited on
    // the other.
    commit(notebook({C("c1").name("load").src({"x = 2\n"}), C("c2").name("train").src({"fit(2)\n"})}), "current");

    EXPECT_EQ(git("merge -q --no-edit feature"), 0);

    const Value merged = json::parse(read_text(repo.file("nb.ipynb")));
    const json::Array& cells = cells_of(merged).as_array();
    // One cell for c1 with markers in its source, and two for c2, one for each side.
    ASSERT_EQ(cells.size(), 3u);
    auto canvas = [&](std::size_t i) -> const json::Object& {
        return cells[i].as_object().at("metadata").as_object().at("canvas").as_object();
    };
    EXPECT_EQ(json::to_text(cells[0].as_object().at("source")),
              R"(["<<<<<<< nb.ipynb-current\n", "x = 2\n", "=======\n", "x = 3\n", ">>>>>>> nb.ipynb-incoming\n"])");
    EXPECT_EQ(canvas(1).at("name").as_string(), "<<< train");
    EXPECT_EQ(canvas(2).at("name").as_string(), ">>> fit");
    EXPECT_EQ(canvas(2).at("id").as_string().size(), 36u);
    EXPECT_NE(canvas(2).at("id").as_string(), cells[2].as_object().at("id").as_string());
    // git recorded the merge as clean.
    EXPECT_EQ(git("rev-parse -q --verify HEAD^2"), 0);
    // MERGE_HEAD exists while a merge is waiting to be concluded; status 1 says it is absent.
    EXPECT_EQ(git("rev-parse -q --verify MERGE_HEAD"), 1);
}

// The driver registered with --source-merge=in-process writes the notebook that the default
// driver writes, byte for byte, on a merge with many sources that both branches edited.
TEST_F(GitMerge, InProcessSourceMergesGiveTheBytesOfTheDefaultDriver) {
    // Edit 0 is the ancestor, 1 changes the first line of each cell and the last line of every
    // third, 2 changes just the last line. So cell 1 merges cleanly, while cell 3 conflicts on "e
    // = current" against "e = incoming".
    auto version = [](const std::string& tag, int edit) {
        std::vector<C> cells;
        for (int i = 0; i < 120; ++i) {
            const std::string n = std::to_string(i);
            std::vector<std::string> lines{"a = " + n + "\n", "b = 1\n", "c = 1\n", "d = 1\n", "e = 1\n"};
            if (edit == 1) lines[0] = "a = " + n + tag + "\n";
            if (edit == 2 || (edit == 1 && i % 3 == 0)) lines[4] = "e = " + tag + "\n";
            cells.push_back(C("c" + n).src(lines));
        }
        return notebook(cells);
    };
    commit(version("", 0), "base");
    ASSERT_EQ(git("checkout -q -b feature"), 0);
    commit(version("incoming", 2), "incoming");
    ASSERT_EQ(git("checkout -q main"), 0);
    commit(version("current", 1), "current");

    ASSERT_EQ(git("config merge.olvex.driver " +
                  quoted(driver_ + " --source-merge=in-process --base-file %O --current-file %A --incoming-file %B --file-path %P")), 0);
    ASSERT_EQ(git("merge -q --no-edit feature"), 0);
    // Read now, since the reset below overwrites the file.
    const std::string in_process = read_text(repo.file("nb.ipynb"));

    // HEAD~1 follows the first parent, back to the "current" commit, so the second merge starts
    // from the same two commits.
    ASSERT_EQ(git("reset -q --hard HEAD~1"), 0);
    ASSERT_EQ(git("config merge.olvex.driver " +
                  quoted(driver_ + " --base-file %O --current-file %A --incoming-file %B --file-path %P")), 0);
    ASSERT_EQ(git("merge -q --no-edit feature"), 0);
    EXPECT_EQ(in_process, read_text(repo.file("nb.ipynb")));
    // Shows that the compared notebooks do hold conflicts, not just clean merges.
    EXPECT_NE(in_process.find("<<<<<<< nb.ipynb-current"), std::string::npos);
}

}  // namespace
}  // namespace olvex::test
