// The cell change test and the cell difference it returns.
#include <gtest/gtest.h>

#include "olvex/errors.hpp"
#include "olvex/json/reader.hpp"
#include "olvex/json/writer.hpp"
#include "cell_changed.hpp"

namespace olvex {
namespace {

using json::parse;
using json::Value;

// Both arguments are spliced in as raw text, so each must be empty or start with a comma. The
// first goes inside "canvas" after the id, the second after "metadata" is closed: `, "name": "A"`
// and `, "source": []` give {"metadata": {"canvas": {"id": "c1", "name": "A"}}, "source": []}.
// Each cell built here has the id "c1", so two canvas maps share at least one key and their
// difference is nested rather than a whole replacement.
Value cell_json(const std::string& canvas_members, const std::string& top_members = "") {
    return parse(R"({"metadata": {"canvas": {"id": "c1")" + canvas_members + "}}" + top_members + "}");
}

// The cells are views on the caller's values: despite the const references, the change test strips
// parent names from the very documents passed in. Tests that look at the parents afterwards rely
// on this. The older version comes first.
CellDifference changed(const Value& older, const Value& newer) { return _cell_changed(Cell(older), Cell(newer)); }

TEST(CellChanged, IdenticalCellsAreUnchanged) {
    const Value a = cell_json(R"(, "name": "A")", R"(, "source": ["x\n"], "outputs": [])");
    // The deep copy shows that content is compared, not object identity; the next call passes one
    // object as both sides.
    EXPECT_TRUE(changed(a, a.deep_copy()).empty());
    EXPECT_TRUE(changed(a, a).empty());
}

TEST(CellChanged, ParentNamesAreRemovedFromBothCellsInPlaceAndIgnored) {
    // "q" has no name on the older side and one on the newer, so stripping has to accept an entry
    // without a name as well as names that differ.
    const Value older = cell_json(R"(, "parents": [{"id": "p", "name": "old"}, {"id": "q"}])");
    const Value newer = cell_json(R"(, "parents": [{"id": "p", "name": "new"}, {"id": "q", "name": "Q"}])");
    EXPECT_TRUE(changed(older, newer).empty());
    const Value stripped = parse(R"([{"id": "p"}, {"id": "q"}])");
    // A fresh view on the same value shows that the names are gone from the document itself, not
    // from a copy made for the comparison.
    EXPECT_EQ(json::to_text(Cell(older).parents()), json::to_text(stripped));
    EXPECT_EQ(json::to_text(Cell(newer).parents()), json::to_text(stripped));
}

TEST(CellChanged, ParentNamesStayRemovedWhenTheCellsDiffer) {
    const Value older = cell_json(R"(, "parents": [{"id": "p", "name": "old"}])", R"(, "source": ["a"])");
    const Value newer = cell_json(R"(, "parents": [{"id": "p", "name": "new"}])", R"(, "source": ["b"])");
    const CellDifference diff = changed(older, newer);
    EXPECT_TRUE(diff.contains("source"));
    // The parent names are the only difference inside "metadata", so an entry here would mean they
    // had been compared before they were stripped.
    EXPECT_FALSE(diff.contains("metadata"));
    EXPECT_EQ(json::to_text(Cell(newer).parents()), R"([{"id": "p"}])");
}

TEST(CellChanged, AParentEntryThatIsNoObjectIsATypeError) {
    const Value older = cell_json(R"(, "parents": ["p"])");
    // Only the older cell has parents, so the error has to come from its string entry "p" and not
    // from a mismatch between two lists.
    EXPECT_THROW(changed(older, cell_json("")), TypeError);
}

TEST(CellChanged, ExecutionCountIsIgnoredOnlyAtTheTopLevelAndOnlyAsAnEntry) {
    EXPECT_TRUE(changed(cell_json("", R"(, "execution_count": 1)"), cell_json("", R"(, "execution_count": 7)")).empty());
    // A count that only the newer version has is an ordinary entry too, so it is dropped just as a
    // changed one is.
    EXPECT_TRUE(changed(cell_json(""), cell_json("", R"(, "execution_count": 7)")).empty());

    // With another member changed as well, only the count's own entry goes and the source entry
    // stays.
    const CellDifference both = changed(cell_json("", R"(, "execution_count": 1, "source": ["a"])"),
                                        cell_json("", R"(, "execution_count": 2, "source": ["b"])"));
    EXPECT_TRUE(both.contains("source"));
    EXPECT_FALSE(both.contains("execution_count"));

    // A count that only the older version has is named under the removal marker, which the
    // change test leaves alone: the cell counts as changed.
    const CellDifference lost = changed(cell_json("", R"(, "execution_count": 1)"), cell_json(""));
    EXPECT_FALSE(lost.empty());
    // A removed key is no entry of the map: it is listed in `removed`, and `removes` says that the
    // marker is present.
    EXPECT_TRUE(lost.root().removes);
    EXPECT_EQ(lost.root().removed, std::vector<std::string>{"execution_count"});

    // Nested "execution_count" members count.
    EXPECT_FALSE(changed(cell_json(R"(, "execution_count": 1)"), cell_json(R"(, "execution_count": 2)")).empty());
}

TEST(CellChanged, ReportsTheMembersThatDiffer) {
    const Value older = cell_json(R"(, "headerColor": "red", "name": "A")", R"(, "source": ["a"], "outputs": [])");
    const Value newer = cell_json(R"(, "headerColor": "blue", "name": "A")", R"(, "source": ["b"], "outputs": [1])");
    CellDifference diff = changed(older, newer);
    EXPECT_TRUE(diff.contains("source"));
    EXPECT_TRUE(diff.contains("outputs"));
    // nested() gives the map of differences under a key, or nullptr when the newer value is no map
    // or the key has no entry. Each level is looked up from the one above, starting at root().
    const auto* metadata = diff.nested(diff.root(), "metadata");
    ASSERT_NE(metadata, nullptr);
    const auto* canvas = diff.nested(*metadata, "canvas");
    ASSERT_NE(canvas, nullptr);
    // The id and the name are equal on both sides and leave no entry, so of three canvas members
    // only the colour remains.
    ASSERT_EQ(canvas->entries.size(), 1u);
    EXPECT_EQ(canvas->entries[0].key, "headerColor");
    EXPECT_TRUE(canvas->keys_within({"headerColor"}));
    // erase() reports whether there was an entry to remove, hence true the first time and false
    // once it is gone.
    EXPECT_TRUE(diff.erase("outputs"));
    EXPECT_FALSE(diff.contains("outputs"));
    EXPECT_FALSE(diff.erase("outputs"));
}

// The same two cells are compared both ways round: a member only the newer one has becomes an
// entry with its value, a member only the older one has becomes a name under the removal marker.
TEST(CellChanged, ArgumentOrderDecidesBetweenValuesAndTheRemovalMarker) {
    const Value with = cell_json(R"(, "headerColor": "red")");
    const Value without = cell_json("");

    const CellDifference added = changed(without, with);
    const auto* canvas = added.nested(*added.nested(added.root(), "metadata"), "canvas");
    ASSERT_NE(canvas, nullptr);
    ASSERT_NE(canvas->find("headerColor"), nullptr);
    EXPECT_TRUE(canvas->find("headerColor")->newer == Value("red"));
    EXPECT_FALSE(canvas->removes);

    const CellDifference removed = changed(with, without);
    canvas = removed.nested(*removed.nested(removed.root(), "metadata"), "canvas");
    ASSERT_NE(canvas, nullptr);
    // find() looks at entries only, so a removed member is not found although the difference names
    // it.
    EXPECT_EQ(canvas->find("headerColor"), nullptr);
    EXPECT_TRUE(canvas->removes);
    EXPECT_EQ(canvas->removed, std::vector<std::string>{"headerColor"});
    // The marker is a key outside every set of texts.
    EXPECT_FALSE(canvas->keys_within({"headerColor", "comments"}));
}

TEST(CellDifference, MapsWithoutACommonKeyAreReplacedWhole) {
    // {"a": 1} and {"b": 2} share no key, so "m" is not shown as "b" added and "a" removed but as
    // the whole newer map. The parsed values are temporaries, so the difference must itself keep
    // alive what is read from it below.
    const CellDifference d = CellDifference::between(parse(R"({"m": {"a": 1}, "k": 0})"), parse(R"({"m": {"b": 2}, "k": 0})"));
    const auto* m = d.nested(d.root(), "m");
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->replaces);
    EXPECT_TRUE(m->replacement == parse(R"({"b": 2})"));
    EXPECT_TRUE(m->entries.empty());
    // There are no entries, and the set names the keys of both maps, yet the answer is false: a
    // replacement marker, like a removal marker, lies outside every set of keys.
    EXPECT_FALSE(m->keys_within({"a", "b"}));

    // An empty older map shares no key either; two empty maps are equal.
    const CellDifference from_empty = CellDifference::between(parse(R"({"m": {}})"), parse(R"({"m": {"a": 1}})"));
    ASSERT_NE(from_empty.nested(from_empty.root(), "m"), nullptr);
    EXPECT_TRUE(from_empty.nested(from_empty.root(), "m")->replaces);
    EXPECT_TRUE(CellDifference::between(parse(R"({"m": {}})"), parse(R"({"m": {}})")).empty());
    // A map that replaces a value of another kind takes the replacement marker too.
    const CellDifference to_map = CellDifference::between(parse(R"({"m": [1]})"), parse(R"({"m": {"a": 1}})"));
    ASSERT_NE(to_map.nested(to_map.root(), "m"), nullptr);
    EXPECT_TRUE(to_map.nested(to_map.root(), "m")->replaces);
    // The other way round the entry holds the newer value.
    const CellDifference from_map = CellDifference::between(parse(R"({"m": {"a": 1}})"), parse(R"({"m": [1]})"));
    // The newer value is a list, so there is no nested map to return and the value is reached
    // through find() instead.
    EXPECT_EQ(from_map.nested(from_map.root(), "m"), nullptr);
    EXPECT_TRUE(from_map.root().find("m")->newer == parse("[1]"));
}

TEST(CellDifference, EqualityIsJsonEquality) {
    // Member order does not matter and 1 equals 1.0, also inside nested lists.
    EXPECT_TRUE(CellDifference::between(parse(R"({"a": 1, "b": {"x": [1.0, null]}})"),
                                        parse(R"({"b": {"x": [1, null]}, "a": 1.0})")).empty());
    // The boolean true is not the number 1, and the order of list items counts.
    EXPECT_FALSE(CellDifference::between(parse(R"({"a": 1})"), parse(R"({"a": true})")).empty());
    EXPECT_FALSE(CellDifference::between(parse(R"({"a": [1, 2]})"), parse(R"({"a": [2, 1]})")).empty());
}

struct CommentsCase {
    const char* older;  // the older canvas member "comments", or nullptr when absent
    const char* newer;
    const char* yields;  // what iterating the entry yields, as a JSON array
};

TEST(CellDifference, IteratingCommentsYieldsTheNewItems) {
    // An item is new when no equal item is in the older list, and repeats are kept: from ["a",
    // "b"] to ["a", "c", "b", "d", "c"] both "c" items come out. An older value that is absent or
    // no list holds nothing back, so all newer items are new. {"x": 1.0} equals {"x": 1} and is
    // left out, and a newer null yields nothing rather than failing.
    const CommentsCase cases[] = {
        {R"(["a", "b"])", R"(["a", "c", "b", "d", "c"])", R"(["c", "d", "c"])"},
        {nullptr, R"(["a", "a"])", R"(["a", "a"])"},
        {R"("text")", R"(["a"])", R"(["a"])"},
        {R"({"a": 1})", R"(["a"])", R"(["a"])"},
        {R"([{"x": 1}])", R"([{"x": 1.0}, {"x": 2}])", R"([{"x": 2}])"},
        {R"(["a"])", "null", "[]"},
        {nullptr, "null", "[]"},
    };
    for (const auto& c : cases) {
        // nullptr leaves the member out altogether, which differs from a member holding null.
        const std::string older = c.older ? std::string(R"(, "comments": )") + c.older : "";
        const CellDifference d = changed(cell_json(older), cell_json(std::string(R"(, "comments": )") + c.newer));
        const auto* canvas = d.nested(*d.nested(d.root(), "metadata"), "canvas");
        ASSERT_NE(canvas, nullptr) << c.newer;
        // The entry exists even when the newer value is null; only removal would leave find()
        // without a result.
        ASSERT_NE(canvas->find("comments"), nullptr) << c.newer;
        Value got = Value::array();
        for (const Value& v : d.added_items(*canvas->find("comments"), "comments")) got.as_array().push_back(v);
        EXPECT_EQ(json::to_text(got), c.yields) << (c.older ? c.older : "(absent)") << " -> " << c.newer;
    }
}

TEST(CellDifference, IteratingCommentsThatAreNoListIsATypeError) {
    for (const char* newer : {R"("text")", "3", R"({"a": 1})"}) {
        // The older kinds take different paths: {"a": 1} against {"b": 1} or against a list is a
        // whole replacement, while "text" and 3 are plain values. Each must be found as an entry
        // and then refused.
        for (const char* older : {R"(["a"])", R"({"b": 1})"}) {
            const CellDifference d = changed(cell_json(std::string(R"(, "comments": )") + older),
                                             cell_json(std::string(R"(, "comments": )") + newer));
            const auto* canvas = d.nested(*d.nested(d.root(), "metadata"), "canvas");
            ASSERT_NE(canvas, nullptr);
            ASSERT_NE(canvas->find("comments"), nullptr);
            try {
                d.added_items(*canvas->find("comments"), "comments");
                // Reached only when nothing was thrown.
                FAIL() << newer;
            } catch (const TypeError& e) {
                // The error names the argument by the text passed as the second parameter of
                // added_items().
                EXPECT_EQ(e.argument(), "comments");
            }
        }
    }
}

TEST(CellDifference, TextFormShowsTheMarkers) {
    const CellDifference d = CellDifference::between(
        parse(R"({"metadata": {"canvas": {"id": "c", "gone": 1, "m": {"a": 1}}}, "source": ["a"]})"),
        parse(R"({"metadata": {"canvas": {"id": "c", "m": {"b": 2}, "new": [1]}}, "source": ["b"], "x": null})"));
    // The markers are written without quotes, so they cannot be mistaken for members of the same
    // name, and the text is therefore not JSON. $delete follows the entries of its map. The
    // unchanged "id" is missing, while "x": null is an added value and not a removal.
    EXPECT_EQ(d.to_text(),
              R"({"metadata": {"canvas": {"m": {$replace: {"b": 2}}, "new": [1], $delete: ["gone"]}}, "source": ["b"], "x": null})");
    EXPECT_EQ(CellDifference::between(parse("{}"), parse("{}")).to_text(), "{}");
    // The two top-level maps share no key, so the replacement marker sits at the root itself.
    EXPECT_EQ(CellDifference::between(parse(R"({"a": 1})"), parse(R"({"b": 2})")).to_text(), R"({$replace: {"b": 2}})");
}

// Members need not come in the same order in both versions.
TEST(CellDifference, MembersInAnotherOrderOrReplacedByOthers) {
    const struct {
        const char* older;
        const char* newer;
        const char* expected;
    } cases[] = {
        {R"({"a": 1, "b": 2})", R"({"b": 2, "a": 1})", "{}"},
        {R"({"a": 1, "b": 2})", R"({"a": 1, "c": 3})", R"({"c": 3, $delete: ["b"]})"},
        {R"({"a": 1, "b": 2})", R"({"c": 3, "a": 1})", R"({"c": 3, $delete: ["b"]})"},
        {R"({"a": 1, "b": 2})", R"({"b": 3, "a": 1, "c": 4})", R"({"b": 3, "c": 4})"},
        {R"({"a": 1, "b": 2, "c": 3})", R"({"a": 1, "c": 3})", R"({$delete: ["b"]})"},
        {R"({"m": {"x": 1, "y": 2}, "k": 0})", R"({"k": 0, "m": {"y": 2, "z": 1}})", R"({"m": {"z": 1, $delete: ["x"]}})"},
    };
    for (const auto& c : cases) {
        // Names the row in the message of a failing expectation, since all rows share the same
        // check.
        SCOPED_TRACE(std::string(c.older) + " -> " + c.newer);
        EXPECT_EQ(CellDifference::between(parse(c.older), parse(c.newer)).to_text(), c.expected);
    }
}

// Leaving keys out gives the difference that erasing their top-level entries afterwards
// gives: a removal or a replacement marker stays, and nested members of the same name count.
TEST(CellDifference, LeavingKeysOutEqualsErasingTheirEntries) {
    const struct {
        const char* older;
        const char* newer;
        const char* expected;
    } cases[] = {
        {R"({"outputs": [1], "source": ["a"]})", R"({"outputs": [2], "source": ["a"]})", "{}"},
        {R"({"outputs": [1], "source": ["a"]})", R"({"outputs": [2], "source": ["b"]})", R"({"source": ["b"]})"},
        {R"({"outputs": {"a": 1}, "k": 0})", R"({"outputs": {"a": 2}, "k": 0})", "{}"},
        {R"({"outputs": [], "k": 0})", R"({"k": 0})", R"({$delete: ["outputs"]})"},
        {R"({"k": 0})", R"({"k": 0, "execution_count": 3})", "{}"},
        {R"({"outputs": [1]})", R"({"execution_count": 1})", R"({$replace: {"execution_count": 1}})"},
        {R"({"m": {"outputs": 1}, "k": 0})", R"({"m": {"outputs": 2}, "k": 0})", R"({"m": {"outputs": 2}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.older) + " -> " + c.newer);
        const Value older = parse(c.older), newer = parse(c.newer);
        CellDifference erased = CellDifference::between(older, newer);
        // Erasing a key without an entry merely returns false, so both calls can run for every
        // row. In the row whose root is replaced they change nothing, and "execution_count" stays
        // inside the replacement.
        erased.erase("outputs");
        erased.erase("execution_count");
        // The third argument names the keys to leave out while comparing. It must agree with the
        // erased difference in both text and emptiness.
        const CellDifference left_out = CellDifference::between(older, newer, {"execution_count", "outputs"});
        EXPECT_EQ(left_out.to_text(), c.expected);
        EXPECT_EQ(left_out.to_text(), erased.to_text());
        EXPECT_EQ(left_out.empty(), erased.empty());
    }
}

TEST(CellChanged, ApartFromOutputsDropsParentNamesAndIgnoresOutputs) {
    const Value older = cell_json(R"(, "parents": [{"id": "p", "name": "old"}])", R"(, "outputs": [1], "execution_count": 1)");
    const Value newer = cell_json(R"(, "parents": [{"id": "p", "name": "new"}])", R"(, "outputs": [2], "execution_count": 2)");
    // Parent names, outputs and execution counts all differ here, and none of them may show.
    EXPECT_TRUE(_cell_changed_apart_from_outputs(MergeCell(older, MergeCell::BASE), MergeCell(newer, MergeCell::CURRENT)).empty());
    EXPECT_EQ(json::to_text(Cell(newer).parents()), json::to_text(parse(R"([{"id": "p"}])")));
    // The names are already stripped by the call above and the count is ignored here too, so what
    // remains is the outputs, which the plain change test still reports.
    EXPECT_FALSE(changed(older, newer).empty());
}

TEST(CellDifference, RefusesValuesThatAreNoObjects) {
    EXPECT_THROW(CellDifference::between(parse("[]"), parse("{}")), TypeError);
}

// A chain of `depth` objects {"k": {"k": ... {"k": leaf}}}.
Value chain(std::size_t depth, const Value& leaf) {
    Value v = leaf;
    // Wraps from the inside out: depth 2 with leaf 1 gives {"k": {"k": 1, "s": 1}, "s": 1}. The
    // member "s" is equal at each level and must not appear in a difference.
    for (std::size_t i = 0; i < depth; ++i) v = Value::object({{"k", v}, {"s", 1}});
    return v;
}

TEST(CellDifference, HandlesTheDeepestNestingThatReadingAccepts) {
    const std::size_t depth = json::kMaxDepth;
    const Value older = chain(depth, Value(1));
    // Only the innermost value differs, so comparing and writing both have to go through all
    // levels.
    const Value newer = chain(depth, Value(2));
    const CellDifference d = CellDifference::between(older, newer);
    EXPECT_FALSE(d.empty());
    const std::string text = d.to_text();
    // {"k": {"k": ... {"k": 2} ... }}: depth maps, the last holding the changed leaf.
    EXPECT_EQ(text.size(), depth * std::string(R"({"k": })").size() + 1);
    // Each map opens with the 6 characters `{"k": ` and closes with one, so the leaf comes after
    // depth times 6 characters. At depth 2 the text {"k": {"k": 2}} has 2 * 7 + 1 = 15 characters,
    // with the 2 at index 12.
    EXPECT_EQ(text[depth * std::string(R"({"k": )").size()], '2');
    // 1 and 1.0 are equal at the bottom as well, so no level may leave an empty nested map behind
    // as a difference.
    EXPECT_TRUE(CellDifference::between(older, chain(depth, Value(1.0))).empty());
}

}  // namespace
}  // namespace olvex
