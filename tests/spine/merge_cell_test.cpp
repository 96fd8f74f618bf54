// MergeCell: version kinds and conflict marks.
#include <gtest/gtest.h>

#include "olvex/errors.hpp"
#include "olvex/json/reader.hpp"
#include "merge_cell.hpp"

namespace {

using olvex::MergeCell;
using olvex::json::parse;
using olvex::json::Value;

// Wraps small cells parsed from JSON in MergeCell, marks them and reads the name back from the
// original Value. That works because the wrapper changes the object it was given and not a copy.
// The name is passed as raw JSON, quotes included, so that a case can also store null.
Value named(const char* name_json) {
    return parse(std::string(R"({"metadata": {"canvas": {"id": "k", "name": )") + name_json + "}}}");
}

TEST(MergeCell, KeepsItsVersionKind) {
    for (auto kind : {MergeCell::BASE, MergeCell::CURRENT, MergeCell::INCOMING}) {
        EXPECT_EQ(MergeCell(named("\"a\""), kind).file_type(), kind);
    }
    EXPECT_EQ(MergeCell::BASE, "base");
    EXPECT_EQ(MergeCell::CURRENT, "current");
    EXPECT_EQ(MergeCell::INCOMING, "incoming");
}

TEST(MergeCell, RefusesOtherKindsAndNonObjects) {
    // The kind must match exactly: a capital letter or a trailing blank is enough for a refusal.
    for (const char* kind : {"Current", "", "merged", "base "}) {
        EXPECT_THROW(MergeCell(named("\"a\""), kind), olvex::AssertionError) << kind;
    }
    // Caught by hand because the test also checks which argument the error names; an exception of
    // another type escapes and fails the test.
    try {
        MergeCell(parse("[]"), MergeCell::BASE);
        FAIL();
    } catch (const olvex::TypeError& e) {
        EXPECT_EQ(e.argument(), "cell");
    }
}

struct MarkCase {
    std::string_view kind;
    const char* name_json;  // the stored "name" member, as JSON
    const char* expected;   // the name after one mark, as JSON ("null" when absent)
};

class Marks : public testing::TestWithParam<MarkCase> {};

TEST_P(Marks, PutTheVersionsPrefixInFrontOnce) {
    const auto& c = GetParam();
    Value obj = named(c.name_json);
    MergeCell cell(obj, c.kind);
    cell.add_conflict_mark();
    // Reads from obj afresh at each call and not through cell, so it shows what was really stored.
    auto stored = [&] { return obj.as_object().at("metadata").as_object().at("canvas").as_object().at("name"); };
    EXPECT_TRUE(stored() == parse(c.expected)) << c.kind << " " << c.name_json;
    cell.add_conflict_mark();  // a second mark changes nothing
    EXPECT_TRUE(stored() == parse(c.expected)) << c.kind << " " << c.name_json;
}

// Only the version's own prefix at the very front, with its blank, counts as already marked. So
// "<<<load" gets a full mark, and ">>> load" marked as current becomes "<<< >>> load". The base
// version, an empty name and null stay as they are.
INSTANTIATE_TEST_SUITE_P(Cases, Marks, testing::Values(
    MarkCase{MergeCell::CURRENT, R"("load")", R"("<<< load")"},
    MarkCase{MergeCell::INCOMING, R"("load")", R"(">>> load")"},
    MarkCase{MergeCell::BASE, R"("load")", R"("load")"},
    MarkCase{MergeCell::CURRENT, R"("<<< load")", R"("<<< load")"},
    MarkCase{MergeCell::CURRENT, R"(">>> load")", R"("<<< >>> load")"},
    MarkCase{MergeCell::INCOMING, R"("<<< load")", R"(">>> <<< load")"},
    MarkCase{MergeCell::CURRENT, R"("<<<load")", R"("<<< <<<load")"},
    MarkCase{MergeCell::CURRENT, R"("")", R"("")"},
    MarkCase{MergeCell::INCOMING, R"(null)", R"(null)"}));

TEST(MergeCell, MarksShowThroughEveryViewOfTheSameObject) {
    Value obj = named("\"load\"");
    MergeCell current(obj, MergeCell::CURRENT);
    MergeCell other(obj, MergeCell::CURRENT);
    current.add_conflict_mark();
    EXPECT_EQ(other.name(), "<<< load");
    // The second wrapper finds the prefix that the first one wrote, so the name is not marked
    // twice.
    other.add_conflict_mark();
    EXPECT_EQ(current.name(), "<<< load");
}

TEST(MergeCell, AnUnnamedCellWithoutANameMemberStaysWithoutOne) {
    Value obj = parse(R"({"metadata": {"canvas": {"id": "k"}}})");
    // The wrapper is gone after this statement, yet its effect would remain in obj; marking must
    // not create a "name" member there.
    MergeCell(obj, MergeCell::INCOMING).add_conflict_mark();
    EXPECT_FALSE(obj.as_object().at("metadata").as_object().at("canvas").as_object().contains("name"));
}

}  // namespace
