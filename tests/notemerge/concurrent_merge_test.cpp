// Source merges under way together: results go into their cells in the order they were
// decided, exactly as one merge at a time would write them; a failing merge fails the whole
// merge with its own error, leaves the current file as it was and no temporary directory.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "notebook_builder.hpp"
#include "olvex/errors.hpp"
#include "scratch_dir.hpp"
#include "source_merge.hpp"
#include "source_merges.hpp"

namespace olvex::test {
namespace {

class Env {
public:
    Env(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~Env() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    Env(const Env&) = delete;
    Env& operator=(const Env&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

std::vector<std::string> numbered_lines(int cell, int n) {
    std::vector<std::string> lines;
    for (int i = 0; i < n; ++i) lines.push_back("v_" + std::to_string(cell) + "_" + std::to_string(i) + " = " + std::to_string(i) + "\n");
    return lines;
}

Value source_of(const C& c) {
    const Value cell = c.json();
    return cell.as_object().at("source");
}

Value as_array(const std::vector<std::string>& lines) {
    Value a = Value::array();
    for (const auto& l : lines) a.as_array().emplace_back(l);
    return a;
}

// `cells` unnamed cells that both branches edited: most at distinct lines (a clean merge),
// every fifth at the same line (a conflict), every seventh with a CRLF line.
struct BothEdited {
    std::vector<C> base, current, incoming;
    explicit BothEdited(int cells) {
        for (int k = 0; k < cells; ++k) {
            const std::string id = "c" + std::to_string(k);
            std::vector<std::string> b = numbered_lines(k, 10), c = b, i = b;
            c[1] = "current edit " + std::to_string(k) + "\n";
            i[k % 5 == 0 ? 1 : 8] = "incoming edit " + std::to_string(k) + "\n";
            if (k % 7 == 0) i[5] = "crlf\r\n";
            base.push_back(C(id).src(b));
            current.push_back(C(id).src(c));
            incoming.push_back(C(id).src(i));
        }
    }
};

class ConcurrentSourceMerges : public testing::Test {
protected:
    TempDir tmp;
    Env tmpdir{"TMPDIR", tmp.path().string()};

    void TearDown() override {
        EXPECT_TRUE(std::filesystem::is_empty(tmp.path())) << "temporary directories left in " << tmp.path();
    }
};

TEST_F(ConcurrentSourceMerges, EveryCellGetsWhatOneMergeAtATimeGives) {
    const BothEdited n(60);
    MergeRun run;
    const Value merged = run.run(notebook(n.base), notebook(n.current), notebook(n.incoming));
    const json::Array& cells = cells_of(merged).as_array();
    ASSERT_EQ(cells.size(), 60u);
    GitRunner g;
    for (std::size_t k = 0; k < cells.size(); ++k) {
        const Value expected = _merge_source(g, source_of(n.current[k]), source_of(n.base[k]), source_of(n.incoming[k]),
                                             "nb.ipynb-current", "nb.ipynb-incoming");
        EXPECT_EQ(json::to_text(cells[k].as_object().at("source")), json::to_text(expected)) << "cell " << k;
    }
}

TEST_F(ConcurrentSourceMerges, ThePoolWritesEachResultIntoItsOwnCellObject) {
    for (const unsigned threads : {1u, 3u, 16u}) {
        GitRunner g;
        std::vector<MergeCell> targets;
        std::vector<Value> expected;
        {
            SourceMerges merges(g, threads);
            for (int k = 0; k < 25; ++k) {
                const Value c = as_array(numbered_lines(k, 3)), b = as_array(numbered_lines(k + 100, 3)), i = as_array(numbered_lines(k + 200, 3));
                targets.emplace_back(C("t" + std::to_string(k)).json(), MergeCell::CURRENT);
                merges.add(targets.back(), source_texts(c, b, i, "L-current", "L-incoming"));
                expected.push_back(_merge_source(g, c, b, i, "L-current", "L-incoming"));
            }
            EXPECT_EQ(merges.size(), 25u);
            // One worker is the calling thread: no thread of its own.
            EXPECT_EQ(merges.threads() == 0, threads == 1);
            merges.apply();
        }
        for (std::size_t k = 0; k < targets.size(); ++k) {
            EXPECT_EQ(json::to_text(targets[k].source()), json::to_text(expected[k])) << threads << " threads, job " << k;
        }
    }
}

TEST_F(ConcurrentSourceMerges, GitThatCannotBeStartedFailsTheMergeAndLeavesTheFile) {
    const BothEdited n(20);
    MergeRun run;
    TempDir empty;
    const Env path("PATH", empty.path().string());
    try {
        run.run(notebook(n.base), notebook(n.current), notebook(n.incoming));
        FAIL() << "the merge succeeded without git";
    } catch (const SystemError& e) {
        EXPECT_NE(std::string(e.what()).find("git"), std::string::npos) << e.what();
    }
    EXPECT_EQ(read_text(run.current_path), json::to_text(notebook(n.current)));
}

TEST_F(ConcurrentSourceMerges, ATextThatIsNoUtf8FailsBeforeAnyMergeRuns) {
    // Three cells to merge; the first holds a lone surrogate. The failure comes while that
    // merge is decided, before any process would run: with git off the path, a later check
    // would fail with a SystemError instead.
    const BothEdited n(3);
    Value current = notebook(n.current);
    json::Array& lines = current.as_object().at("cells").as_array()[0].as_object().at("source").as_array();
    lines[0] = json::parse(R"("x = \"\ud800\"\n")");
    TempDir empty;
    const Env path("PATH", empty.path().string());
    MergeRun run;
    try {
        run.run(notebook(n.base), current, notebook(n.incoming));
        FAIL() << "a lone surrogate was merged";
    } catch (const EncodingError& e) {
        EXPECT_NE(std::string(e.what()).find("current"), std::string::npos) << e.what();
    }
    EXPECT_EQ(read_text(run.current_path), json::to_text(current));
}

TEST_F(ConcurrentSourceMerges, MergesThatGitNeedNotRunSucceedWithoutIt) {
    // The current branch edited the source, the incoming one only the execution count: the
    // source merge keeps the current text, which needs no process.
    std::vector<C> base, current, incoming;
    for (int k = 0; k < 10; ++k) {
        const std::string id = "c" + std::to_string(k);
        base.push_back(C(id).src(numbered_lines(k, 4)).exec(1));
        current.push_back(C(id).src(numbered_lines(k + 50, 4)).exec(1));
        incoming.push_back(C(id).src(numbered_lines(k, 4)).exec(2));
    }
    TempDir empty;
    const Env path("PATH", empty.path().string());
    MergeRun run;
    const Value merged = run.run(notebook(base), notebook(current), notebook(incoming));
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(json::to_text(cells_of(merged).as_array()[k].as_object().at("source")),
                  json::to_text(source_of(current[k])));
    }
}

std::size_t entries_in(const std::filesystem::path& dir) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

// One thread's successive uses share one directory while a reuse is in force; each use's files
// go as it ends, the directory with the reuse. Without one, each use has a directory of its own.
TEST(ScratchReuse, SharesOneDirectoryAndRemovesEachUsesFiles) {
    TempDir tmp;
    const Env env("TMPDIR", tmp.path().string());
    std::filesystem::path shared;
    {
        const ScratchReuse reuse;
        for (int k = 0; k < 3; ++k) {
            std::string current;
            {
                ScratchFiles files;
                current = files.file("current");
                write_text(current, "x");
                write_text(files.file("base"), "y");
                const std::filesystem::path dir = std::filesystem::path(current).parent_path();
                if (k == 0) shared = dir;
                EXPECT_EQ(dir, shared);
                EXPECT_EQ(entries_in(dir), 2u);
            }
            EXPECT_FALSE(std::filesystem::exists(current));
            EXPECT_TRUE(std::filesystem::is_empty(shared));
        }
        EXPECT_EQ(entries_in(tmp.path()), 1u);
    }
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));

    std::filesystem::path first;
    {
        ScratchFiles a;
        write_text(a.file("current"), "x");
        first = std::filesystem::path(a.file("current")).parent_path();
        ScratchFiles b;
        EXPECT_NE(std::filesystem::path(b.file("current")).parent_path(), first);
    }
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

// A pool's threads each reuse a directory: none is left once the pool is gone, and the results
// are those of one merge at a time.
TEST_F(ConcurrentSourceMerges, ThePoolLeavesNoTemporaryDirectory) {
    TempDir tmp;
    const Env env("TMPDIR", tmp.path().string());
    GitRunner g;
    std::vector<MergeCell> targets;
    {
        SourceMerges merges(g, 4);
        for (int k = 0; k < 12; ++k) {
            const Value c = as_array(numbered_lines(k, 3)), b = as_array(numbered_lines(k + 100, 3)), i = as_array(numbered_lines(k + 200, 3));
            targets.emplace_back(C("t" + std::to_string(k)).json(), MergeCell::CURRENT);
            merges.add(targets.back(), source_texts(c, b, i, "L-current", "L-incoming"));
        }
        merges.apply();
        EXPECT_LE(entries_in(tmp.path()), 4u);
    }
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
    for (int k = 0; k < 12; ++k) {
        const Value expected = _merge_source(g, as_array(numbered_lines(k, 3)), as_array(numbered_lines(k + 100, 3)),
                                             as_array(numbered_lines(k + 200, 3)), "L-current", "L-incoming");
        EXPECT_EQ(json::to_text(targets[static_cast<std::size_t>(k)].source()), json::to_text(expected)) << "job " << k;
    }
}

}  // namespace
}  // namespace olvex::test
