// The pieces of olvex resolve and olvex mergetool that need no git: git's list of conflict
// stages, the record kept between runs, the comparison with an earlier merge, the answers at
// the prompt, and the view of a conflicting source region.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "olvex/conflict_view.hpp"
#include "olvex/decisions.hpp"
#include "olvex/errors.hpp"
#include "olvex/json/reader.hpp"
#include "olvex/merge_match.hpp"
#include "olvex/mergetool_answer.hpp"
#include "olvex/record_store.hpp"
#include "olvex/resolve_record.hpp"
#include "olvex/stage_listing.hpp"

namespace olvex::front {
namespace {

using namespace std::string_literals;

// Feeds each piece hand-made input and compares what comes back, mostly in memory; only the record
// store touches the disk, in a directory made for its test. Stage listings are parsed and then
// grouped by path, and records go to text and back before the store keeps them by path. Merge
// results are built by hand and grouped into open conflicts, which the view then prints. The
// object ids here and sample_record are shared by several tests, but no test depends on what
// another has done.
const std::string kOid1(40, '1'), kOid2(40, '2'), kOid3(40, 'a');

TEST(StageListing, EntriesGroupedByPath) {
    // The s suffix makes std::string literals, which keep the NUL that ends each entry; a plain
    // literal would be cut off at it. The entries cover a path with a space, a path with a tab, a
    // 64-digit id and a path that starts with a dash.
    const std::string listing = "100644 " + kOid1 + " 1\tnb/a b.ipynb\0"s + "100755 " + kOid2 + " 2\tnb/a b.ipynb\0"s +
                                "100644 " + kOid3 + " 3\tnb/a b.ipynb\0"s + "100644 " + kOid2 + " 2\tx\ty\0"s +
                                "100644 " + std::string(64, 'f') + " 3\t-x\0"s;
    const std::vector<PathStages> paths = group_by_path(parse_unmerged_listing(listing));
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths[0].path, "nb/a b.ipynb");
    // Slot n - 1 holds stage n. The check is fatal because the lines below dereference all three
    // slots.
    ASSERT_TRUE(paths[0].stages[0] && paths[0].stages[1] && paths[0].stages[2]);
    EXPECT_EQ(paths[0].stages[0]->object, kOid1);
    EXPECT_EQ(paths[0].stages[1]->mode, "100755");
    EXPECT_EQ(paths[0].stages[2]->object, kOid3);
    EXPECT_EQ(paths[1].path, "x\ty") << "a tab inside the path belongs to the path";
    // Only stage 2 was listed for this path, so the slots for stages 1 and 3 stay empty.
    EXPECT_FALSE(paths[1].stages[0] || paths[1].stages[2]);
    EXPECT_EQ(paths[2].path, "-x");
    EXPECT_TRUE(paths[2].stages[2]);
    EXPECT_TRUE(parse_unmerged_listing("").empty());
}

// Each listing has one defect, and why must occur in the error's text, so a listing refused for
// another reason fails the test.
TEST(StageListing, MalformedListingsAreRefused) {
    const std::string good = "100644 " + kOid1 + " 1\tf\0"s;
    struct Case {
        std::string listing;
        const char* why;
    };
    // 10064 has five digits, 100648 has an 8, which is not octal, and substr(1) leaves 39 digits
    // of the id. Capital hexadecimal digits are refused too. In the last row the first entry is
    // good, so "entry 2" shows that entries count from 1.
    for (const Case& c : std::vector<Case>{
             {"100644 " + kOid1 + " 1\tf", "not ended by NUL"},
             {"100644 " + kOid1 + " 1 f\0"s, "no tab before the path"},
             {"100644 " + kOid1 + "\tf\0"s, "not a mode"},
             {"10064 " + kOid1 + " 1\tf\0"s, "six octal digits"},
             {"100648 " + kOid1 + " 1\tf\0"s, "six octal digits"},
             {"100644 " + kOid1.substr(1) + " 1\tf\0"s, "hexadecimal"},
             {"100644 " + std::string(40, 'A') + " 1\tf\0"s, "hexadecimal"},
             {"100644 " + kOid1 + " 0\tf\0"s, "stage is not 1, 2 or 3"},
             {"100644 " + kOid1 + " 12\tf\0"s, "stage is not 1, 2 or 3"},
             {"100644 " + kOid1 + " 1\t\0"s, "no path"},
             {good + "garbage\0"s, "entry 2"},
         }) {
        try {
            parse_unmerged_listing(c.listing);
            ADD_FAILURE() << "accepted: " << c.why;
        } catch (const ParseError& e) {
            EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
        }
    }
    // Both calls stand inside the check, so it does not tell whether parsing or grouping refuses
    // the repeated stage.
    EXPECT_THROW(group_by_path(parse_unmerged_listing(good + good)), ParseError) << "one stage twice";
}

// Holds values that are hard to store as text: a path with quotes and a byte that is not valid
// UTF-8, and a cell name outside ASCII. A round trip that loses any of them shows up in the tests
// below.
ResolveRecord sample_record() {
    ResolveRecord r;
    r.path = "nb/\xff odd \"name\".ipynb";  // git paths need not be UTF-8
    r.versions = {"", kOid2, kOid3};
    r.written = kOid1;
    r.decisions.others = Policy::TakeCurrent;
    r.decisions.cells = {{"train", Side::Incoming}, {"\u00e9val", Side::Current}};
    r.decisions.parameters = {{"rate", Side::Incoming}};
    return r;
}

TEST(ResolveRecord, TextReadsBackToTheSameRecord) {
    const ResolveRecord r = sample_record();
    const std::optional<ResolveRecord> back = parse_record(record_text(r));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->path, r.path);
    EXPECT_EQ(back->versions, r.versions);
    EXPECT_EQ(back->written, r.written);
    EXPECT_TRUE(same_decisions(back->decisions, r.decisions));
}

// A damaged record must come back as an empty optional and not as an exception, which would end
// the test at once.
TEST(ResolveRecord, DamagedTextsAreNoRecord) {
    const std::string good = record_text(sample_record());
    // Replaces the first match only. If from does not occur in the text, find gives npos and
    // replace throws std::out_of_range, so a change of the record's format cannot leave a case
    // silently testing an undamaged text.
    auto with = [&](const std::string& from, const std::string& to) {
        std::string t = good;
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    // The two path_hex cases put one character in front of the digits: "g" is no hexadecimal
    // digit, and "0" makes their number odd. The last case drops the first of the three versions,
    // leaving a list of two.
    for (const std::string& text : {std::string(), "{"s, "[]"s, good.substr(0, good.size() / 2),
                                    with("olvex resolve record 1", "olvex resolve record 2"),
                                    with("\"others\": \"current\"", "\"others\": \"ours\""),
                                    with("\"take\": \"incoming\"", "\"take\": 1"),
                                    with("\"path_hex\": \"", "\"path_hex\": \"g"),
                                    with("\"path_hex\": \"", "\"path_hex\": \"0"),
                                    with("[\"\", ", "[")}) {
        EXPECT_FALSE(parse_record(text)) << text;
    }
}

// GoogleTest builds a new fixture object for each test, so each one gets a directory of its own,
// removed afterwards with all it holds.
class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array is needed, since mkdtemp replaces the X characters in place; name holds
        // the real path only after the call.
        char name[] = "/tmp/olvex-resolve-test.XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        dir_ = name;
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
    std::string dir_;
};

using RecordStoreTest = TempDir;

TEST_F(RecordStoreTest, KeepsOneRecordAPathAndPrunesTheRest) {
    // Nothing exists at this path yet, so the load below also checks that a missing directory
    // means no record and not an error.
    const RecordStore store(dir_ + "/olvex/resolve");  // made when the first record is saved
    EXPECT_FALSE(store.load("a.ipynb"));
    ResolveRecord a = sample_record(), b = sample_record();
    a.path = "a.ipynb";
    b.path = "b.ipynb";
    store.save(a);
    store.save(b);
    // Saving the same path again must replace the earlier record, so the load after it has to give
    // kOid3 and not kOid1.
    a.written = kOid3;
    store.save(a);
    ASSERT_TRUE(store.load("a.ipynb"));
    EXPECT_EQ(store.load("a.ipynb")->written, kOid3);
    // The temporary stream closes at the end of the statement, so the text is on disk before prune
    // runs. The directory exists by now because the saves above made it.
    std::ofstream(dir_ + "/olvex/resolve/0000000000000000.json") << "not a record";
    // The argument lists the paths to keep, not those to drop: a.ipynb goes and b.ipynb stays.
    store.prune({"b.ipynb"});
    EXPECT_FALSE(store.load("a.ipynb"));
    EXPECT_TRUE(store.load("b.ipynb"));
    EXPECT_NE(::access((dir_ + "/olvex/resolve/0000000000000000.json").c_str(), F_OK), 0) << "a damaged record goes too";
    store.remove("b.ipynb");
    EXPECT_FALSE(store.load("b.ipynb"));
}

// A merged notebook: a kept cell, a split-off cell with fresh ids, and a parameter.
json::Value merged_notebook(const std::string& split_id, const std::string& split_cell_id, const std::string& source,
                            const std::string& kept_id = "a") {
    // A cell has two ids, one of its own and one under "canvas". The split-off cell takes both
    // from the arguments, while the kept cell varies only in its canvas id. The source is spliced
    // in unescaped, so it must be plain text.
    return json::parse(R"({"cells": [{"id": "x1", "source": ["s\n"], "metadata": {"canvas": {"id": ")" + kept_id +
                       R"(", "name": "<<< t"}}}, {"id": ")" + split_cell_id + R"(", "source": [")" + source +
                       R"("], "metadata": {"canvas": {"id": ")" + split_id +
                       R"(", "name": ">>> t"}}}], "metadata": {"canvas": {"parameters": []}}})");
}

TEST(MergeMatch, SplitOffCellsMayCarryOtherIdsOnly) {
    const json::Value merged = merged_notebook("olvex-fresh-1", "olvex-fresh-2", "y");
    const std::set<std::string> fresh = {"olvex-fresh-1", "olvex-fresh-2"};
    // Both ids differ from the merged ones, 9f1c against olvex-fresh-1 and 77aa against
    // olvex-fresh-2, but the merged ids are in the fresh set, so the difference is allowed.
    EXPECT_TRUE(same_but_fresh_ids(merged_notebook("9f1c", "77aa", "y"), merged, fresh));
    EXPECT_FALSE(same_but_fresh_ids(merged_notebook("9f1c", "77aa", "edited"), merged, fresh)) << "an edited split-off";
    // The kept cell's id is b here and a in the merge. As a is not in the fresh set, this
    // difference counts.
    EXPECT_FALSE(same_but_fresh_ids(merged_notebook("9f1c", "77aa", "y", "b"), merged, fresh)) << "a kept cell's id";
    EXPECT_FALSE(same_but_fresh_ids(merged_notebook("9f1c", "77aa", "y"), merged, {})) << "no fresh ids: exact";
    json::Value extra = merged_notebook("9f1c", "77aa", "y");
    extra.as_object().set("nbformat", 4);
    EXPECT_FALSE(same_but_fresh_ids(extra, merged, fresh)) << "a member more";
    json::Value fewer = merged_notebook("9f1c", "77aa", "y");
    fewer.as_object().at("cells").as_array().pop_back();
    EXPECT_FALSE(same_but_fresh_ids(fewer, merged, fresh)) << "a cell less";
}

// Blanks and line ends around the answer and its letter case do not matter, but what remains must
// be the whole letter or the whole word: "cur" and "incomingx" give no answer. An empty line gives
// none either, so pressing Enter alone chooses nothing.
TEST(MergetoolAnswers, KeysAndWords) {
    struct Case {
        const char* line;
        std::optional<Answer> answer;
    };
    for (const Case& c : {Case{"c", Answer::Current}, Case{"  Current \r", Answer::Current}, Case{"I", Answer::Incoming},
                          Case{"incoming", Answer::Incoming}, Case{"s", Answer::Skip}, Case{"SKIP", Answer::Skip},
                          Case{"q", Answer::Quit}, Case{"quit\n", Answer::Quit}, Case{"?", Answer::Help},
                          Case{"help", Answer::Help}, Case{"", std::nullopt}, Case{"ci", std::nullopt},
                          Case{"cur", std::nullopt}, Case{"incomingx", std::nullopt}, Case{"y", std::nullopt}}) {
        EXPECT_EQ(parse_answer(c.line), c.answer) << '"' << c.line << '"';
    }
}

TEST(Decisions, ALaterDecisionOnANameReplacesTheEarlierOne) {
    ConflictPolicy p;
    decide(p.cells, "train", Side::Incoming);
    decide(p.cells, "load", Side::Current);
    decide(p.cells, "train", Side::Current);
    EXPECT_EQ(p.cells, (NamedSides{{"train", Side::Current}, {"load", Side::Current}}));
    // The second argument tells a parameter (true) from a cell (false), and the list holds the
    // names to look up. "training" has no decision, so the match comes from "train".
    EXPECT_EQ(decision_for(p, false, {"training", "train"}), Side::Current) << "any of a cell's names";
    EXPECT_EQ(decision_for(p, false, {"evaluate"}), std::nullopt);
    EXPECT_EQ(decision_for(p, true, {"train"}), std::nullopt) << "a cell's decision does not reach a parameter of that name";
    // From here the general policy answers for names without a decision of their own. The
    // parameter "train" got nothing a line earlier and now gets the incoming side.
    p.others = Policy::TakeIncoming;
    EXPECT_EQ(decision_for(p, true, {"train"}), Side::Incoming);
    EXPECT_EQ(decision_for(p, false, {"load"}), Side::Current) << "a named decision before the others";
}

TEST(ConflictView, RegionsOfASourceShowEachSide) {
    // Two regions, the second in the three-part form with the ancestor's lines, which the view leaves out.
    const json::Value merged = json::parse(
        R"({"cells": [{"source": ["a\n", "<<<<<<< nb-current\n", "x\n", "=======\n", "y\n", ">>>>>>> nb-incoming\n", "b\n",)"
        R"( "<<<<<<< nb-current\n", "=======\n", "z\n", "||||||| not a marker here\n", ">>>>>>> nb-incoming\n"],)"
        R"( "metadata": {"canvas": {"id": "c1", "name": "load"}}}]})");
    MergeResult result;
    result.merged = merged;
    // One conflict stands for the cell although its source has two regions; the view finds the
    // regions by reading the marker lines.
    result.conflicts.push_back({ConflictKind::SourceRegion, "c1", "load", Side::Incoming});
    const std::vector<ConflictGroup> groups = undecided_groups(result);
    ASSERT_EQ(groups.size(), 1u);
    std::ostringstream out;
    // All three versions and both sides of the diff are the same notebook, so the sides printed
    // below can come only from the marked source.
    const std::array<json::Value, 3> versions = {merged, merged, merged};
    show_group(out, groups[0], versions, view::diff_notebooks(merged, merged), merged, view::Style(false));
    EXPECT_EQ(out.str(),
              "  both sides edited the same lines of its source\n"
              "  lines in conflict in the source, region 1 (merged lines 2 to 6):\n"
              "    current side (ours):\n      | x\n"
              "    incoming side (theirs):\n      | y\n"
              "  lines in conflict in the source, region 2 (merged lines 8 to 12):\n"
              "    current side (ours):\n      (no lines)\n"
              "    incoming side (theirs):\n      | z\n      | ||||||| not a marker here\n");
}

// Groups stand in the order of their first conflict, so the later source conflict of "train" joins
// the first group. The parameter "train" keeps a group apart from the cell of that name, and
// "load" drops out because its last field marks it as decided.
TEST(ConflictView, GroupsByNameWithCellsWithoutANameByTheirIds) {
    MergeResult result;
    result.conflicts = {
        {ConflictKind::SplitOff, "t1", "train", Side::Incoming},
        {ConflictKind::SourceRegion, "u1", "", Side::Incoming},
        {ConflictKind::Parameter, "", "train", Side::Incoming},
        {ConflictKind::SourceRegion, "t1", "train", Side::Incoming},
        {ConflictKind::RemovedChanged, "u2", "", Side::Current},
        {ConflictKind::NameClash, "l1", "load", Side::Incoming, true},
    };
    std::vector<std::string> shown;
    for (const ConflictGroup& g : undecided_groups(result)) {
        shown.push_back(std::string(g.parameter ? "parameter " : g.unnamed ? "unnamed " : "cell ") + g.name + " x" +
                        std::to_string(g.conflicts.size()));
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"cell train x2", "unnamed u1 x1", "parameter train x1", "unnamed u2 x1"}))
        << "a decided conflict asks nothing";
}

}  // namespace
}  // namespace olvex::front
