// The in-process source merge: where it merges, its lines and conflict count are those that
// run_source_merge gives through `git merge-file` (with `--ours` / `--theirs` for merges decided
// for one side); where it cannot promise that — texts or labels it refuses, a git configuration
// that changes the layout or makes git fail, another git version, no usable temporary
// directory — the merge goes to git as before.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "notebook_builder.hpp"
#include "olvex/errors.hpp"
#include "in_process_merge.hpp"

namespace olvex::test {
namespace {

// Sets environment variables for the life of the object, then puts the old values back.
class ScopedEnv {
public:
    ScopedEnv& set(const std::string& name, const std::string& value) {
        remember(name);
        ::setenv(name.c_str(), value.c_str(), 1);
        return *this;
    }
    ~ScopedEnv() {
        for (auto it = old_.rbegin(); it != old_.rend(); ++it) {
            if (it->second) ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else ::unsetenv(it->first.c_str());
        }
    }

private:
    void remember(const std::string& name) {
        const char* v = std::getenv(name.c_str());
        old_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> old_;
};

// git's configuration for the test: no system file, `global` as the user's.
class GitConfig {
public:
    explicit GitConfig(const std::string& global = "") {
        write_text(dir_.file("gitconfig"), global);
        env_.set("GIT_CONFIG_NOSYSTEM", "1").set("GIT_CONFIG_GLOBAL", dir_.file("gitconfig"));
    }

private:
    TempDir dir_;
    ScopedEnv env_;
};

SourceTexts texts(std::string current, std::string base, std::string incoming) {
    return SourceTexts{std::move(current), std::move(base), std::move(incoming), std::string("nb.ipynb-current"),
                       std::string("nb.ipynb-incoming")};
}

std::string joined(const std::vector<std::string>& lines) {
    std::string t;
    for (const std::string& l : lines) t += l;
    return t;
}

// The same lines and the same conflict count.
void expect_same(const std::optional<MergedSource>& here, const MergedSource& by_git) {
    ASSERT_TRUE(here.has_value());
    EXPECT_EQ(here->lines, by_git.lines);
    EXPECT_EQ(here->conflicts.regions, by_git.conflicts.regions);
    EXPECT_EQ(here->conflicts.decided, by_git.conflicts.decided);
}

struct Triple {
    const char* what;
    std::string current, base, incoming;
};

void PrintTo(const Triple& t, std::ostream* os) { *os << t.what; }

const Triple kTriples[] = {
    {"a conflict", "x = 2\n", "x = 1\n", "x = 3\n"},
    {"clean changes on both sides", "a\nB\nc\nd\n", "a\nb\nc\nd\n", "a\nb\nc\nD\n"},
    {"both made the same change", "x = 2\n", "x = 1\n", "x = 2\n"},
    {"conflicts four lines apart, none with a letter or digit: one region", "a = 10\n}\n\n{\n)\nb = 20\n",
     "a = 1\n}\n\n{\n)\nb = 2\n", "a = 11\n}\n\n{\n)\nb = 21\n"},
    {"conflicts four lines apart with letters between: two regions", "a = 10\nx\nx\nx\nx\nb = 20\n",
     "a = 1\nx\nx\nx\nx\nb = 2\n", "a = 11\nx\nx\nx\nx\nb = 21\n"},
    {"conflicts one line apart: one region", "a = 10\nx\nb = 20\n", "a = 1\nx\nb = 2\n", "a = 11\nx\nb = 21\n"},
    {"CRLF on one side of a conflict", "a\r\nX\r\nc\r\n", "a\nb\nc\n", "a\nY\nc\n"},
    {"lone carriage returns", "a\rb\rX\n", "a\rb\rc\n", "a\rb\rY\n"},
    {"no final line feed, a conflict at the end", "a\nX", "a\nb", "a\nY"},
    {"a final line feed added on one side, the last line changed on the other", "a\nb\n", "a\nb", "a\nB"},
    {"current emptied, incoming edited", "", "a\nb\n", "a\nB\n"},
    {"both added to an empty ancestor", "one\n", "", "two\n"},
    {"lines that look like conflict markers", "<<<<<<< HEAD\nx\n", "=======\n", ">>>>>>> b\n=======\n"},
    {"non-ASCII lines", "donn\u00e9es = 1\n\xe6\x97\xa5\n", "donn\u00e9es = 0\n\xe6\x97\xa5\n",
     "donn\u00e9es = 2\n\xf0\x9f\x99\x82\n"},
    {"a long line", std::string(100000, 'a') + "\n", std::string(100000, 'b') + "\n", std::string(100000, 'c') + "\n"},
    {"whitespace-only changes", "x = 1 \n\ty\n", "x = 1\ny\n", "x = 1\t\n  y\n"},
    {"three conflict regions", "a1\nx\nx\nx\nx\nb1\nx\nx\nx\nx\nc1\n", "a\nx\nx\nx\nx\nb\nx\nx\nx\nx\nc\n",
     "a2\nx\nx\nx\nx\nb2\nx\nx\nx\nx\nc2\n"},
};

class InProcessLines : public testing::TestWithParam<Triple> {
protected:
    GitConfig config;
};

TEST_P(InProcessLines, AreGitsLinesAndGitsForEitherSide) {
    const Triple& c = GetParam();
    InProcessMerge in_process{GitRunner()};
    ASSERT_TRUE(in_process.ready()) << in_process.why_not();
    for (const std::optional<Side> favor : {std::optional<Side>(), std::optional(Side::Current), std::optional(Side::Incoming)}) {
        SCOPED_TRACE(favor ? (*favor == Side::Current ? "--ours" : "--theirs") : "conflicts kept");
        SourceTexts t = texts(c.current, c.base, c.incoming);
        t.favor = favor;
        expect_same(in_process.merge(t), run_source_merge(GitRunner(), t));
    }
}

INSTANTIATE_TEST_SUITE_P(Triples, InProcessLines, testing::ValuesIn(kTriples));

// ---- texts and labels it makes no promise for -------------------------------------------------

struct Refused {
    const char* what;
    SourceTexts texts;
    bool git_gives_the_same;  // false where git's labels are its random temporary paths
};

void PrintTo(const Refused& r, std::ostream* os) { *os << r.what; }

SourceTexts labelled(std::optional<std::string> current_name, std::optional<std::string> incoming_name) {
    return SourceTexts{"x = 2\n", "x = 1\n", "x = 3\n", std::move(current_name), std::move(incoming_name)};
}

const std::string kNul("x = 2\n\0\n", 8);

const Refused kRefused[] = {
    {"a NUL byte in the current text", texts(kNul, "x = 1\n", "x = 3\n"), true},
    {"a NUL byte in the ancestor's text", texts("x = 2\n", std::string("x\0", 2), "x = 3\n"), true},
    {"no labels", labelled(std::nullopt, std::nullopt), false},
    {"no incoming label", labelled("nb-current", std::nullopt), false},
    {"an empty label", labelled("", "nb-incoming"), false},
};

class InProcessRefuses : public testing::TestWithParam<Refused> {
protected:
    GitConfig config;
};

TEST_P(InProcessRefuses, AndGitMerges) {
    const Refused& r = GetParam();
    InProcessMerge in_process{GitRunner()};
    ASSERT_TRUE(in_process.ready()) << in_process.why_not();
    EXPECT_NE(InProcessMerge::refusal(r.texts), nullptr);
    EXPECT_FALSE(in_process.merge(r.texts).has_value());
    const MergedSource merged = merge_source_texts(GitRunner(), r.texts, &in_process);
    if (r.git_gives_the_same) {
        EXPECT_EQ(merged.lines, run_source_merge(GitRunner(), r.texts).lines);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, InProcessRefuses, testing::ValuesIn(kRefused));

// Labels go in as git's way puts them in, after the lines are split: a label with a line
// break stays inside its marker line, one that is not UTF-8 is taken as it is.
TEST(InProcessLabels, OddLabelsGiveGitsLines) {
    const GitConfig config;
    InProcessMerge in_process{GitRunner()};
    ASSERT_TRUE(in_process.ready()) << in_process.why_not();
    for (const std::string& path : {std::string("a\nb.ipynb"), std::string("a\rb.ipynb"), std::string("a\0b", 3),
                                    std::string("caf\xe9.ipynb"), std::string("<<<<<<< x"), std::string(300, 'p')}) {
        const SourceTexts t = labelled(path + "-current", path + "-incoming");
        SCOPED_TRACE(path);
        EXPECT_EQ(InProcessMerge::refusal(t), nullptr);
        expect_same(in_process.merge(t), run_source_merge(GitRunner(), t));
    }
}

// The label replacement of git's way could match where a text or label holds the temporary
// directories' prefix: those go to git.
TEST(InProcessRefusesPrefix, ATextOrLabelHoldingTheTemporaryPrefix) {
    TempDir tmp;
    ScopedEnv env;
    env.set("TMPDIR", tmp.path().string());
    const std::string inside = "p = '" + (tmp.path() / "olvexmerge-").string() + "abcdef/current'\n";
    EXPECT_NE(InProcessMerge::refusal(texts(inside, "x\n", "y\n")), nullptr);
    EXPECT_NE(InProcessMerge::refusal(labelled(inside, "nb-incoming")), nullptr);
    EXPECT_EQ(InProcessMerge::refusal(texts("p = '/elsewhere/olvexmerge-abcdef/current'\n", "x\n", "y\n")), nullptr);
}

// ---- git's configuration and version --------------------------------------------------------

enum class Then { InProcess, GitsLayout, CurrentKept };

struct Setting {
    const char* what;
    const char* global_config;
    Then then;
};

void PrintTo(const Setting& s, std::ostream* os) { *os << s.what; }

const Setting kSettings[] = {
    {"no configuration", "", Then::InProcess},
    {"merge.conflictStyle merge", "[merge]\n\tconflictStyle = merge\n", Then::InProcess},
    {"unrelated settings", "[user]\n\tname = x\n[diff]\n\talgorithm = patience\n", Then::InProcess},
    {"merge.conflictStyle diff3", "[merge]\n\tconflictStyle = diff3\n", Then::GitsLayout},
    {"merge.conflictStyle zdiff3", "[merge]\n\tconflictstyle = zdiff3\n", Then::GitsLayout},
    {"diff3 after merge: the last one counts", "[merge]\n\tconflictStyle = merge\n\tconflictStyle = diff3\n",
     Then::GitsLayout},
    // git merge-file fails on these (exit status 128) and leaves the current file as it was.
    {"merge.conflictStyle without a value", "[merge]\n\tconflictStyle\n", Then::CurrentKept},
    {"an unknown conflict style", "[merge]\n\tconflictStyle = Merge\n", Then::CurrentKept},
    {"a bad value of a setting git merge-file reads", "[core]\n\tfilemode = bogus\n", Then::CurrentKept},
};

// Runs the test inside a repository of its own: git merge-file reads the configuration only
// there (outside any repository it ignores even the user's), and so the test does not depend
// on where it is started.
class InProcessConfig : public testing::TestWithParam<Setting> {
protected:
    void SetUp() override {
        ASSERT_EQ(GitRunner().run({"init", "-q", repo.path().string()}).exit_status, 0);
        std::filesystem::current_path(repo.path());
    }
    void TearDown() override { std::filesystem::current_path(before); }

    TempDir repo;
    const std::filesystem::path before = std::filesystem::current_path();
};

TEST_P(InProcessConfig, ItMergesHereOnlyWhereGitWouldLayOutTheSame) {
    const Setting& s = GetParam();
    const GitConfig config(s.global_config);
    const SourceTexts conflict = texts("x = 2\n", "x = 1\n", "x = 3\n");
    InProcessMerge in_process{GitRunner()};
    EXPECT_EQ(in_process.ready(), s.then == Then::InProcess) << in_process.why_not();
    const std::vector<std::string> merged = merge_source_texts(GitRunner(), conflict, &in_process).lines;
    switch (s.then) {
        case Then::InProcess:
            expect_same(in_process.merge(conflict), run_source_merge(GitRunner(), conflict));
            break;
        case Then::GitsLayout:
            EXPECT_FALSE(in_process.merge(conflict).has_value());
            EXPECT_TRUE(std::any_of(merged.begin(), merged.end(), [](const std::string& l) { return l.rfind("|||||||", 0) == 0; }))
                << joined(merged);
            break;
        case Then::CurrentKept:
            EXPECT_FALSE(in_process.merge(conflict).has_value());
            EXPECT_EQ(merged, std::vector<std::string>{"x = 2\n"});
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, InProcessConfig, testing::ValuesIn(kSettings));

// git reads the configuration of the repository it runs in: so does the preparation.
TEST(InProcessConfigRepository, TheRepositorysConflictStyleCounts) {
    const GitConfig config;
    TempDir repo;
    ASSERT_EQ(GitRunner().run({"init", "-q", repo.path().string()}).exit_status, 0);
    ASSERT_EQ(GitRunner().run({"-C", repo.path().string(), "config", "merge.conflictStyle", "diff3"}).exit_status, 0);
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(repo.path());
    InProcessMerge in_repository{GitRunner()};
    const bool ready = in_repository.ready();
    std::filesystem::current_path(before);
    EXPECT_FALSE(ready);
}

// A git wrapper in front of the real one on PATH that reports another version.
class OtherGitVersion : public testing::Test {
protected:
    void SetUp() override {
        std::string real;
        std::istringstream path(std::getenv("PATH") ? std::getenv("PATH") : "");
        for (std::string dir; std::getline(path, dir, ':');) {
            if (!dir.empty() && ::access((dir + "/git").c_str(), X_OK) == 0) {
                real = dir + "/git";
                break;
            }
        }
        ASSERT_FALSE(real.empty());
        write_text(bin.file("git"), "#!/bin/sh\n[ \"$1\" = version ] && { echo 'git version 2.99.1'; exit 0; }\nexec '" +
                                        real + "' \"$@\"\n");
        std::filesystem::permissions(bin.file("git"), std::filesystem::perms::owner_all);
        env.set("PATH", bin.path().string() + ":" + std::getenv("PATH"));
    }
    GitConfig config;
    TempDir bin;
    ScopedEnv env;
};

TEST_F(OtherGitVersion, GoesToGitUnlessAskedToCompareWithAnyVersion) {
    InProcessMerge confirmed_only{GitRunner()};
    EXPECT_FALSE(confirmed_only.ready());
    EXPECT_NE(confirmed_only.why_not().find("2.99.1"), std::string::npos) << confirmed_only.why_not();

    InProcessMerge any{GitRunner(), InProcessMerge::Settings{true}};
    EXPECT_TRUE(any.ready()) << any.why_not();
}

// Without a usable temporary directory the preparation fails, and the merge then fails as git's
// way fails there (rather than succeeding here where it would fail without the option).
TEST(InProcessPreparation, ATemporaryDirectoryThatCannotBeUsedLeavesItToGit) {
    const GitConfig config;
    ScopedEnv env;
    env.set("TMPDIR", "/proc");  // a directory in which nobody, root included, can make one
    InProcessMerge in_process{GitRunner()};
    EXPECT_FALSE(in_process.ready());
    EXPECT_THROW(merge_source_texts(GitRunner(), texts("x = 2\n", "x = 1\n", "x = 3\n"), &in_process), SystemError);
}

TEST(InProcessPreparation, UntilItIsDoneEveryMergeGoesToGit) {
    const GitConfig config;
    InProcessMerge in_process{GitRunner()};
    EXPECT_FALSE(in_process.merge(texts("x = 2\n", "x = 1\n", "x = 3\n")).has_value());
    EXPECT_TRUE(in_process.ready()) << in_process.why_not();
    EXPECT_TRUE(in_process.merge(texts("x = 2\n", "x = 1\n", "x = 3\n")).has_value());
}

// ---- the whole merge ------------------------------------------------------------------------

// Enough cells that both sides edited for the in-process merge to take part: the notebook
// merged with it is the notebook merged through git, byte for byte, with the same conflicts
// reported, whether they are marked or decided for a side, on a pool or in the calling thread.
TEST(InProcessWholeMerge, GivesTheBytesAndConflictsOfTheMergeThroughGit) {
    const GitConfig config;
    std::vector<C> base, current, incoming;
    for (int i = 0; i < 200; ++i) {
        const std::string id = "c" + std::to_string(i);
        const std::string n = std::to_string(i);
        base.push_back(C(id).src({"a = " + n + "\n", "b = 1\n", "c = 1\n", "d = 1\n", "e = 1\n"}));
        current.push_back(C(id).src({"a = " + n + "0\n", "b = 1\n", "c = 1\n", "d = 1\n", i % 3 ? "e = 2\n" : "e = 1\n"}));
        incoming.push_back(C(id).src({"a = " + n + "\n", "b = 1\n", "c = 1\n", "d = 1\n", "e = 3\n"}));
    }
    const Value b = notebook(base), c = notebook(current), in = notebook(incoming);
    auto conflicts_of = [](const MergeResult& r) {
        std::string out;
        for (const Conflict& k : r.conflicts) {
            out += std::to_string(static_cast<int>(k.kind)) + " " + k.cell_id + " " + std::to_string(static_cast<int>(k.side)) +
                   (k.decided ? " decided" : "") + (k.marked ? " marked" : "") + "\n";
        }
        return out;
    };
    for (const Policy policy : {Policy::Mark, Policy::TakeIncoming}) {
        for (const unsigned workers : {0u, 1u}) {
            SCOPED_TRACE(std::to_string(workers) + " workers, policy " + std::to_string(static_cast<int>(policy)));
            MergeOptions through_git;
            through_git.workers = workers;
            through_git.policy.others = policy;
            MergeOptions in_process = through_git;
            in_process.source_merger = SourceMerger::InProcess;
            const MergeResult expected = merge_documents(b.deep_copy(), c.deep_copy(), in.deep_copy(), "nb.ipynb", through_git);
            const MergeResult got = merge_documents(b.deep_copy(), c.deep_copy(), in.deep_copy(), "nb.ipynb", in_process);
            EXPECT_EQ(json::to_text(got.merged), json::to_text(expected.merged));
            EXPECT_EQ(conflicts_of(got), conflicts_of(expected));
            EXPECT_FALSE(expected.conflicts.empty());
        }
    }
}

}  // namespace
}  // namespace olvex::test
