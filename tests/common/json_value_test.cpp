// json::Value: JSON equality, keys, and the reference semantics the engines rely on.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "olvex/errors.hpp"
#include "json/key.hpp"
#include "olvex/json/reader.hpp"
#include "olvex/json/writer.hpp"

namespace {

using olvex::json::Key;
using olvex::json::parse;
using olvex::json::to_text;
using olvex::json::Value;

struct EqualityCase {
    const char* a;
    const char* b;
    bool equal;
};

class Equality : public testing::TestWithParam<EqualityCase> {};

// Both orders are checked because the operands may be of different kinds, such as integer and
// double, and equality must not depend on which is on the left.
TEST_P(Equality, FollowsJsonEquality) {
    const auto& c = GetParam();
    const Value a = parse(c.a), b = parse(c.b);
    EXPECT_EQ(a == b, c.equal) << c.a << " vs " << c.b;
    EXPECT_EQ(b == a, c.equal) << c.b << " vs " << c.a;
}

// Integer and double are compared by exact value: converting 9007199254740993 to double would make
// it equal to 9007199254740992.0, and the double 1e30 is really 1000000000000000019884624838656.
// Unlike in IEEE arithmetic, NaN equals NaN. Booleans never equal numbers here, and member order
// matters in arrays but not in objects.
INSTANTIATE_TEST_SUITE_P(Cases, Equality, testing::Values(
    EqualityCase{"1", "1.0", true},
    EqualityCase{"-0.0", "0", true},
    EqualityCase{"9007199254740993", "9007199254740992.0", false},
    EqualityCase{"9007199254740992", "9007199254740992.0", true},
    EqualityCase{"1000000000000000019884624838656", "1e30", true},
    EqualityCase{"1000000000000000000000000000000", "1e30", false},
    EqualityCase{"99999999999999999999", "99999999999999999999", true},
    EqualityCase{"99999999999999999999", "99999999999999999998", false},
    EqualityCase{"NaN", "NaN", true},
    EqualityCase{"Infinity", "Infinity", true},
    EqualityCase{"Infinity", "-Infinity", false},
    EqualityCase{"true", "1", false},
    EqualityCase{"false", "0", false},
    EqualityCase{"null", "0", false},
    EqualityCase{"null", "false", false},
    EqualityCase{"\"1\"", "1", false},
    EqualityCase{R"({"a": 1, "b": [1, {"c": 2}]})", R"({"b": [1.0, {"c": 2}], "a": 1})", true},
    EqualityCase{R"({"a": 1})", R"({"a": 1, "b": 2})", false},
    EqualityCase{R"([1, 2])", R"([2, 1])", false},
    EqualityCase{R"("\ud83d\ude00")", R"("\ud83d" )", false},
    EqualityCase{R"({})", R"([])", false}));

TEST(Keys, EqualNumbersAreOneKeyAndContainersAreRefused) {
    EXPECT_EQ(Key(parse("1")), Key(parse("1.0")));
    // Keys that compare equal must hash alike, or a hashed lookup of 1.0 would miss an entry
    // stored under 1.
    EXPECT_EQ(Key(parse("1")).hash(), Key(parse("1.0")).hash());
    EXPECT_EQ(Key(parse("1e30")).hash(), Key(parse("1000000000000000019884624838656")).hash());
    EXPECT_FALSE(Key(parse("\"1\"")) == Key(parse("1")));
    EXPECT_FALSE(Key(parse("true")) == Key(parse("1")));
    try {
        // The second argument is the name the error reports back through argument().
        Key k(parse("[1]"), "id");
        FAIL();
    } catch (const olvex::TypeError& e) {
        EXPECT_EQ(e.argument(), "id");
    }
}

TEST(References, CopiesOfAHandleShareTheContainer) {
    Value doc = parse(R"({"cells": [{"metadata": {"canvas": {"name": "a"}}}]})");
    // Copying the Value copies a handle, so the push_back below is visible through doc as well.
    Value cells = doc.as_object().at("cells");
    cells.as_array().push_back(Value::object());
    EXPECT_EQ(doc.as_object().at("cells").as_array().size(), 2u);
}

TEST(References, AOneLevelCopySharesNestedValuesOnly) {
    Value cell = parse(R"({"source": ["x"], "metadata": {"canvas": {"name": "a"}}})");
    Value copy = cell.shallow_copy();
    // set replaces a member of the copy's own top-level object, so the cell keeps its source. The
    // next line walks into the shared metadata, so that change shows in both.
    copy.as_object().set("source", Value::array());
    copy.as_object().at("metadata").as_object().at("canvas").as_object().set("name", "b");
    EXPECT_EQ(olvex::json::to_text(cell), R"({"source": ["x"], "metadata": {"canvas": {"name": "b"}}})");
    EXPECT_FALSE(copy.same(cell));
    EXPECT_TRUE(copy.as_object().at("metadata").same(cell.as_object().at("metadata")));
}

TEST(References, ADeepCopySharesNothing) {
    Value doc = parse(R"({"a": {"b": [1, {"c": 2}]}})");
    Value copy = doc.deep_copy();
    // The change is made three containers down, so a copy that still shared an inner level would
    // alter doc.
    copy.as_object().at("a").as_object().at("b").as_array().push_back(3);
    EXPECT_EQ(olvex::json::to_text(doc), R"({"a": {"b": [1, {"c": 2}]}})");
    EXPECT_TRUE(doc == parse(R"({"a": {"b": [1, {"c": 2}]}})"));
}

TEST(References, AContainerOutlivesTheDocumentThatHeldIt) {
    Value inner;
    {
        Value doc = parse(R"({"a": {"b": "kept"}})");
        // The inner object must be kept alive by this handle alone once doc goes out of scope.
        inner = doc.as_object().at("a");
    }
    EXPECT_EQ(inner.as_object().at("b").as_string(), "kept");
}

TEST(Objects, SetReplacesInPlaceAndEraseKeepsOrder) {
    Value v = Value::object();
    auto& o = v.as_object();
    for (int i = 0; i < 20; ++i) o.set("k" + std::to_string(i), i);  // past the index threshold
    o.set("k3", "three");
    // Erasing the first member moves all later ones forward by one place. The lookup of k19 below
    // therefore also checks that finding by key still works after positions have shifted.
    EXPECT_TRUE(o.erase("k0"));
    EXPECT_FALSE(o.erase("k0"));
    EXPECT_EQ(o.begin()->key, "k1");
    // With k0 gone the order is k1, k2, k3, so offset 2 is k3, still in its place with the new
    // value.
    EXPECT_EQ((o.begin() + 2)->value.as_string(), "three");
    EXPECT_EQ(o.find("k19")->as_int64(), 19);
    EXPECT_EQ(o.find("k0"), nullptr);
    // A key that was erased counts as new when it is set again and goes to the end.
    o.set("k0", 0);
    EXPECT_EQ((o.end() - 1)->key, "k0");
}

// An object read from text keeps its members in its node's room: changes that outgrow it, move
// the members out of it, or copy from a value the object itself holds must leave every handle
// seeing what it should (run under the sanitizers, these also catch a room freed twice or
// read after it went).
TEST(Objects, ReadObjectsGrowMoveAndCopyOutOfTheirNodesRoom) {
    for (const char* text : {R"({"a": 1, "b": {"c": [2]}})",
                             R"({"k0": 0, "k1": 1, "k2": 2, "k3": 3, "k4": 4, "k5": 5, "k6": 6, "k7": 7, "k8": 8, "b": {"c": [2]}})"}) {
        SCOPED_TRACE(text);
        Value doc = parse(text);
        olvex::json::Object& o = doc.as_object();
        const std::size_t n = o.size();
        Value copy = doc.shallow_copy();
        for (int i = 0; i < 40; ++i) o.set("new" + std::to_string(i), i);  // past the room, then the index
        EXPECT_EQ(o.size(), n + 40);
        EXPECT_EQ(o.at("new39").as_int64(), 39);
        EXPECT_EQ(o.at("b").as_object().at("c").as_array().size(), 1u);
        EXPECT_TRUE(o.erase("b"));
        EXPECT_EQ(o.find("b"), nullptr);
        EXPECT_EQ(o.at("new0").as_int64(), 0);
        // The one-level copy kept its own members and shares the nested object.
        EXPECT_EQ(copy.as_object().size(), n);
        EXPECT_EQ(copy.as_object().at("b").as_object().at("c").as_array().at(0).as_int64(), 2);

        // Moved out of the node, the members outlive it.
        Value again = parse(text);
        olvex::json::Object taken = std::move(again.as_object());
        EXPECT_TRUE(again.as_object().empty());
        again = Value();
        EXPECT_EQ(taken.size(), n);
        EXPECT_EQ(taken.at("b").as_object().at("c").as_array().at(0).as_int64(), 2);
        taken.set("z", 1);
        EXPECT_EQ((taken.end() - 1)->key, "z");

        // Assigned from a value only it holds: the copy is taken before the old members go.
        Value outer = parse(text);
        Value inner = outer.as_object().at("b");
        outer.as_object().set("b", Value::object({{"c", "only here"}, {"d", inner}}));
        inner = Value();
        olvex::json::Object& oo = outer.as_object();
        oo = oo.at("b").as_object();
        EXPECT_EQ(oo.size(), 2u);
        EXPECT_EQ(oo.at("c").as_string(), "only here");
        EXPECT_EQ(oo.at("d").as_object().at("c").as_array().size(), 1u);
        oo = std::move(oo.at("d").as_object());
        EXPECT_EQ(oo.size(), 1u);
        EXPECT_EQ(oo.at("c").as_array().at(0).as_int64(), 2);
    }
}

// An object made from a list of members keeps them in its node's room too (a repeated key
// replaces the earlier value there), and grows, moves and copies out of it as a read one does.
TEST(Objects, ListedObjectsGrowMoveAndCopyOutOfTheirNodesRoom) {
    Value nested = Value::array({2});
    Value doc = Value::object({{"a", 1}, {"b", "first"}, {"a", "again"}, {"n", nested}});
    olvex::json::Object& o = doc.as_object();
    ASSERT_EQ(o.size(), 3u);
    EXPECT_EQ(o.begin()->value.as_string(), "again");
    EXPECT_EQ(to_text(doc), R"({"a": "again", "b": "first", "n": [2]})");
    Value copy = doc.shallow_copy();
    for (int i = 0; i < 20; ++i) o.set("k" + std::to_string(i), i);  // past the room, then the index
    EXPECT_TRUE(o.erase("b"));
    EXPECT_EQ(o.at("k19").as_int64(), 19);
    EXPECT_EQ(to_text(copy), R"({"a": "again", "b": "first", "n": [2]})");
    olvex::json::Object taken = std::move(copy.as_object());
    copy = Value();
    nested = Value();
    EXPECT_EQ(taken.at("n").as_array().at(0).as_int64(), 2);
    EXPECT_EQ(to_text(Value::object({{"id", "x"}})), R"({"id": "x"})");
    EXPECT_EQ(to_text(Value::object({})), "{}");
}

TEST(Accessors, AWrongKindIsATypeErrorNamingTheArgument) {
    const Value v = parse(R"({"cells": "nope"})");
    try {
        // The name passed to as_array appears both in argument() and in the message, so a caller
        // can tell which input was wrong.
        v.as_object().at("cells").as_array("cells");
        FAIL();
    } catch (const olvex::TypeError& e) {
        EXPECT_EQ(e.argument(), "cells");
        EXPECT_STREQ(e.what(), "'cells' must be an array, not a text");
    }
    try {
        // A missing member is a KeyError that carries the key, a different type from the
        // wrong-kind error above.
        v.as_object().at("metadata");
        FAIL();
    } catch (const olvex::KeyError& e) {
        EXPECT_EQ(e.key(), "metadata");
    }
}

}  // namespace
