// The three-way source merge through `git merge-file`. Each test points TMPDIR at a private
// directory, so that it can check that the merge leaves nothing behind there.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "notebook_builder.hpp"
#include "olvex/errors.hpp"
#include "source_merge.hpp"

namespace olvex::test {
namespace {

// Merges sources given as JSON arrays of lines through git and checks the resulting lines, the
// conflict labels and the errors. The SourceMerge fixture redirects TMPDIR to a private directory,
// passes the three sources to _merge_source, and after each test requires that directory to be
// empty. ScopedEnv changes the process environment for one scope, which also serves to hide git,
// configure it, or put scripts in its place. The last test uses a GitRunner directly to check that
// PATH is searched anew at each run.
Value lines(std::initializer_list<const char*> items) {
    Value a = Value::array();
    for (const char* l : items) a.as_array().emplace_back(l);
    return a;
}

// Sets an environment variable for the test's duration.
class ScopedEnv {
public:
    // Only the pointer to the name is kept, so it must outlive the object; the callers pass
    // literals. The old value is copied before setenv, which may invalidate what getenv returned.
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    // A variable that was unset before is removed again rather than left empty. Objects for the
    // same variable must end in reverse order of creation, which block scope ensures.
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

class SourceMerge : public testing::Test {
protected:
    // The member order matters. tmp is created while TMPDIR still has its outer value, and tmpdir
    // then points the variable at it. On destruction TMPDIR is restored before the directory is
    // deleted.
    TempDir tmp;
    ScopedEnv tmpdir{"TMPDIR", tmp.path().string()};
    GitRunner g;

    // Runs after the test body, when its locals are gone but the members still exist, so it sees
    // the directory before tmp removes it. It also covers the tests that expect an exception.
    void TearDown() override {
        EXPECT_TRUE(std::filesystem::is_empty(tmp.path())) << "the merge left files in " << tmp.path();
    }

    // The order is current, base, incoming, as git merge-file takes its files, and not base first
    // as in merge_documents.
    Value merge(const Value& current, const Value& base, const Value& incoming,
                std::optional<std::string> current_name = "nb-current", std::optional<std::string> incoming_name = "nb-incoming") {
        return _merge_source(g, current, base, incoming, current_name, incoming_name);
    }
};

TEST_F(SourceMerge, IdenticalSourcesComeBackAsTheyAre) {
    const Value src = lines({"import os\n", "x = 1\n", "print(x)"});
    EXPECT_EQ(json::to_text(merge(src, src, src)), json::to_text(src));
}

TEST_F(SourceMerge, EmptySourcesGiveNoLines) {
    // An empty text must give an empty array, not an array holding one empty line.
    EXPECT_EQ(json::to_text(merge(lines({}), lines({}), lines({}))), "[]");
}

TEST_F(SourceMerge, TakesOverChangesOfEitherSideWithoutConflict) {
    const Value base = lines({"a\n", "b\n", "c\n", "d\n", "e\n"});
    EXPECT_EQ(json::to_text(merge(base, base, lines({"a\n", "B\n", "c\n", "d\n", "e\n"}))),
              R"(["a\n", "B\n", "c\n", "d\n", "e\n"])");
    EXPECT_EQ(json::to_text(merge(lines({"A\n", "b\n", "c\n", "d\n", "e\n"}), base, lines({"a\n", "b\n", "c\n", "d\n", "E\n"}))),
              R"(["A\n", "b\n", "c\n", "d\n", "E\n"])");
}

TEST_F(SourceMerge, ConflictRegionsNameTheSidesWithTheLabels) {
    // All three differ in their only line, so the whole result is a single region of five items,
    // markers included.
    const Value merged = merge(lines({"x = 2\n"}), lines({"x = 1\n"}), lines({"x = 3\n"}));
    EXPECT_EQ(json::to_text(merged),
              R"(["<<<<<<< nb-current\n", "x = 2\n", "=======\n", "x = 3\n", ">>>>>>> nb-incoming\n"])");
}

TEST_F(SourceMerge, WithoutLabelsTheRegionsNameTheTemporaryFiles) {
    // An empty label has to behave like a missing one.
    for (const auto& [current_name, incoming_name] :
         {std::pair<std::optional<std::string>, std::optional<std::string>>{std::nullopt, std::nullopt}, {"", ""}}) {
        const Value merged = merge(lines({"x = 2\n"}), lines({"x = 1\n"}), lines({"x = 3\n"}), current_name, incoming_name);
        const json::Array& items = merged.as_array();
        ASSERT_EQ(items.size(), 5u);
        const std::string_view first = items[0].as_string(), last = items[4].as_string();
        ASSERT_EQ(first.substr(0, 8), "<<<<<<< ");
        ASSERT_EQ(last.substr(0, 8), ">>>>>>> ");
        // Eight characters of marker and space are skipped, and the length also drops the final
        // line feed. From "<<<<<<< /t/d/current\n", 21 characters long, the 12 of "/t/d/current"
        // remain.
        const std::filesystem::path current_path = first.substr(8, first.size() - 9);
        const std::filesystem::path incoming_path = last.substr(8, last.size() - 9);
        EXPECT_EQ(current_path.filename(), "current");
        EXPECT_EQ(incoming_path.filename(), "incoming");
        EXPECT_EQ(current_path.parent_path(), incoming_path.parent_path());
        // Both files lie in one directory made directly under TMPDIR, and it is already gone when
        // the merge returns.
        EXPECT_EQ(current_path.parent_path().parent_path(), tmp.path());
        EXPECT_FALSE(std::filesystem::exists(current_path.parent_path()));
    }
}

// A user's merge.conflictStyle=diff3 makes git name the ancestor's file in every region too:
// the ancestor's label takes its place, as the sides' labels take theirs.
TEST_F(SourceMerge, TheDiff3StyleNamesTheAncestorWithItsLabel) {
    // git reads configuration from these numbered variables, so the test touches no configuration
    // file.
    const ScopedEnv count{"GIT_CONFIG_COUNT", "1"};
    const ScopedEnv key{"GIT_CONFIG_KEY_0", "merge.conflictStyle"};
    const ScopedEnv value{"GIT_CONFIG_VALUE_0", "diff3"};
    // Calls run_source_merge itself because merge() has no parameter for the ancestor's label.
    SourceTexts texts{"x = 2\n", "x = 1\n", "x = 3\n", std::string("nb-current"), std::string("nb-incoming")};
    texts.base_name = "nb-base";
    EXPECT_EQ(run_source_merge(g, texts).lines,
              (std::vector<std::string>{"<<<<<<< nb-current\n", "x = 2\n", "||||||| nb-base\n", "x = 1\n", "=======\n",
                                        "x = 3\n", ">>>>>>> nb-incoming\n"}));
}

TEST_F(SourceMerge, OnlyOneLabelReplacesOnlyItsSide) {
    const Value merged = merge(lines({"x = 2\n"}), lines({"x = 1\n"}), lines({"x = 3\n"}), "mine", std::nullopt);
    EXPECT_EQ(merged.as_array()[0].as_string(), "<<<<<<< mine\n");
    EXPECT_NE(merged.as_array()[4].as_string().find("/incoming"), std::string::npos);
}

TEST_F(SourceMerge, CarriageReturnsBecomeLineFeeds) {
    // "\r\n" must become one line feed, not two, and a lone "\r" ends a line as well.
    const Value src = lines({"a\r\n", "b\r", "c\r\n"});
    EXPECT_EQ(json::to_text(merge(src, src, src)), R"(["a\n", "b\n", "c\n"])");
}

TEST_F(SourceMerge, ALastLineWithoutLineFeedStaysWithout) {
    // Gaining a line feed at the end would change a source that nobody edited there.
    EXPECT_EQ(json::to_text(merge(lines({"a\n", "b"}), lines({"a\n", "b"}), lines({"A\n", "b"}))), R"(["A\n", "b"])");
}

TEST_F(SourceMerge, KeepsNonAsciiText) {
    const Value src = lines({"s = \"\xc3\xa9\xf0\x9f\x99\x82\"\n"});
    EXPECT_EQ(json::to_text(merge(src, src, src)), json::to_text(src));
}

TEST_F(SourceMerge, ManyConflictsAreStillAConflictNotAFailure) {
    // git merge-file exits with the number of conflicts, at most 127.
    Value current = Value::array(), base = Value::array(), incoming = Value::array();
    // 130 conflicts exceed the largest count that the exit status can express, so the status must
    // not be taken for the exact number.
    for (int i = 0; i < 130; ++i) {
        const std::string n = std::to_string(i);
        for (const auto& [side, text] : {std::pair<Value*, const char*>{&current, "c"}, {&base, "b"}, {&incoming, "i"}}) {
            side->as_array().emplace_back(std::string(text) + n + "\n");
            // Eight unchanged lines keep neighbouring conflicts from being joined into one region,
            // and their numbering makes them unique, so the versions line up.
            for (int k = 0; k < 8; ++k) side->as_array().emplace_back("keep " + n + " " + std::to_string(k) + "\n");
        }
    }
    const Value merged = merge(current, base, incoming);
    std::size_t regions = 0;
    for (const Value& l : merged.as_array()) regions += l.as_string() == "<<<<<<< nb-current\n";
    EXPECT_EQ(regions, 130u);
}

TEST_F(SourceMerge, ArgumentsThatAreNoArraysAreTypeErrorsNamingThem) {
    const Value ok = lines({"a\n"});
    const std::pair<const char*, std::array<Value, 3>> cases[] = {
        {"current", {Value("a\n"), ok, ok}},
        {"base", {ok, Value::object(), ok}},
        {"incoming", {ok, ok, Value()}},
    };
    for (const auto& [name, args] : cases) {
        try {
            merge(args[0], args[1], args[2]);
            // Not FAIL(), which would return from the test and leave the remaining cases
            // unchecked.
            ADD_FAILURE() << name;
        } catch (const TypeError& e) {
            EXPECT_EQ(e.argument(), name);
        }
    }
}

TEST_F(SourceMerge, ALineThatIsNoTextFailsAndLeavesNothing) {
    Value bad = lines({"a\n"});
    // The array itself is valid and only its second item is a number, so the check has to reach
    // the individual lines.
    bad.as_array().emplace_back(3);
    try {
        merge(lines({"a\n"}), lines({"a\n"}), bad);
        FAIL();
    } catch (const TypeError& e) {
        EXPECT_EQ(e.argument(), "incoming");
    }
}

TEST_F(SourceMerge, ALoneSurrogateCannotBeWrittenAsUtf8) {
    // Parsing happens outside EXPECT_THROW: the reader must accept the escaped surrogate, and the
    // error must come from the merge.
    const Value lone = json::parse(R"(["x = \"\ud800\"\n"])");
    EXPECT_THROW(merge(lines({"a\n"}), lone, lines({"a\n"})), EncodingError);
}

TEST_F(SourceMerge, GitThatCannotBeStartedIsASystemError) {
    // Created inside the fixture's directory, since TMPDIR points there by now. It is destroyed at
    // the end of the body, before TearDown looks for leftovers.
    TempDir empty;
    ScopedEnv path("PATH", empty.path().string());
    try {
        merge(lines({"a\n"}), lines({"a\n"}), lines({"a\n"}));
        FAIL();
    } catch (const SystemError& e) {
        EXPECT_NE(std::string(e.what()).find("git"), std::string::npos) << e.what();
    }
}

// A stand-in for git in `dir` that prints `word`.
void fake_git(const TempDir& dir, const std::string& word) {
    // The script gets by without PATH, which the tests replace: its interpreter has an absolute
    // path and echo is normally built into the shell. The permissions call makes it executable.
    const std::string path = dir.file("git");
    write_text(path, "#!/bin/sh\necho " + word + "\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// git is looked for on PATH as it is at each run, whatever an earlier run found.
TEST(GitRunnerPath, EachRunTakesTheGitThatPathHasThen) {
    TempDir one, two;
    fake_git(one, "one");
    fake_git(two, "two");
    // One runner serves all the runs, so a location remembered from an earlier run would show up
    // as a wrong word or a missing error.
    const GitRunner g;
    {
        ScopedEnv path("PATH", one.path().string());
        EXPECT_EQ(g.run({"--version"}).out, "one\n");
    }
    {
        // The search must pass over a directory that does not exist and then take the first match,
        // "two" before "one".
        ScopedEnv path("PATH", "/nonexistent:" + two.path().string() + ":" + one.path().string());
        EXPECT_EQ(g.run({"--version"}).out, "two\n");
        std::filesystem::remove(two.file("git"));
        EXPECT_EQ(g.run({"--version"}).out, "one\n");  // gone since: the next one on PATH
    }
    ScopedEnv path("PATH", one.path().string());
    EXPECT_EQ(g.run({"--version"}).out, "one\n");
    // The last git on PATH is gone, so the run has to fail although the same runner started one
    // just before.
    std::filesystem::remove(one.file("git"));
    EXPECT_THROW(g.run({"--version"}), GitStartError);
}

}  // namespace
}  // namespace olvex::test
