// DiffCell and DiffParameter: what construction writes, defaults that are never stored, values
// kept as the very handles given, and the kind, key and assertion errors.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "olvex/errors.hpp"
#include "olvex/json/reader.hpp"
#include "olvex/json/writer.hpp"
#include "diff_cell.hpp"
#include "diff_parameter.hpp"

namespace {

using olvex::AssertionError;
using olvex::DiffCell;
using olvex::DiffParameter;
using olvex::KeyError;
using olvex::TypeError;
using olvex::json::parse;
using olvex::json::to_text;
using olvex::json::Value;

// Checks two views over JSON objects by building small inputs, calling the views, then inspecting
// the underlying object as text or by identity. A Value acts as a handle to shared contents, so a
// test that keeps its own handle sees through it what a view wrote. Cell tests wrap a canvas text
// in a cell and read that canvas back, while parameter tests parse a flat object. Errors are
// matched by type and by the name they carry. Construction writes a status, so a test that needs
// another stored status must put it in afterwards.
Value cell_with_canvas(const std::string& canvas) {
    return parse(R"({"cell_type": "code", "source": ["a\n"], "metadata": {"canvas": )" + canvas + "}}");
}

// Gives a reference into the cell's own contents, and as_object() on it still allows changes
// although the Value is const. Some tests rely on this to alter a canvas member without going
// through the view.
const Value& canvas_of(const Value& cell) { return cell.as_object().at("metadata").as_object().at("canvas"); }

// TypeError carries its name in argument() and the other error type used here, KeyError, in key().
// The constexpr branch keeps the unused accessor from being compiled, so neither type needs both.
template <typename Error>
std::string error_name(const Error& e) {
    if constexpr (std::is_same_v<Error, TypeError>) return e.argument();
    else return e.key();
}

// Runs `f`, expecting `Error` naming `name`.
template <typename Error>
void expect_error(const std::function<void()>& f, const std::string& name) {
    // ADD_FAILURE records a failure without leaving the function. An exception of another type is
    // not caught here, so it reaches the test framework and fails the test.
    try {
        f();
        ADD_FAILURE() << "no error, expected one naming " << name;
    } catch (const Error& e) {
        EXPECT_EQ(error_name(e), name) << e.what();
    }
}

TEST(DiffCellView, ConstructionWritesUnchangedOverAnyStatus) {
    // The canvas starts with a different, valid status, so the test tells overwriting apart from
    // merely filling in a missing one. The member keeps its place after "id" when it is
    // overwritten.
    const Value obj = cell_with_canvas(R"({"id": "k", "diff_status": "added"})");
    const DiffCell cell(obj);
    EXPECT_EQ(cell.status(), Value("unchanged"));
    EXPECT_EQ(to_text(canvas_of(obj)), R"({"id": "k", "diff_status": "unchanged"})");
    // same() compares identity rather than contents: the view must hold the object it was given,
    // or its writes would not reach the caller.
    EXPECT_TRUE(cell.data().same(obj));
}

TEST(DiffCellView, StatusSetterStoresInTheCanvasAndChecksTheValue) {
    const Value obj = cell_with_canvas("{}");
    DiffCell cell(obj);
    cell.set_status(Value(DiffCell::MODIFIED));
    EXPECT_EQ(to_text(canvas_of(obj)), R"({"diff_status": "modified"})");
    EXPECT_EQ(cell.status(), Value("modified"));

    // The check is on exact text, so a different letter case is refused like an unknown word. Text
    // outside the accepted set gives an AssertionError, whereas a value that is no text gives a
    // TypeError naming the setter's argument.
    EXPECT_THROW(cell.set_status(Value("Modified")), AssertionError);
    EXPECT_THROW(cell.set_status(Value("gone")), AssertionError);
    expect_error<TypeError>([&] { cell.set_status(Value()); }, "value");
    expect_error<TypeError>([&] { cell.set_status(Value(1)); }, "value");
    EXPECT_EQ(cell.status(), Value("modified")) << "a refused value is not stored";
}

TEST(DiffCellView, AbsentListsReadAsNewEmptyArraysThatAreNotStored) {
    const Value obj = cell_with_canvas("{}");
    const DiffCell cell(obj);
    // Taken after construction, which has already added "diff_status"; a text taken earlier would
    // never match.
    const std::string before = to_text(obj);
    // The three getters share one signature, so the same steps run through a member pointer for
    // each.
    for (const auto& get : {&DiffCell::prev_source, &DiffCell::removed_parents, &DiffCell::added_parents}) {
        Value list = (cell.*get)();
        EXPECT_EQ(to_text(list), "[]");
        // Changing the returned list and asking again shows that each call makes a fresh array. A
        // shared default would now read as ["x\n"].
        list.as_array().push_back("x\n");
        EXPECT_EQ(to_text((cell.*get)()), "[]");
    }
    EXPECT_EQ(to_text(obj), before);
}

TEST(DiffCellView, SettersStoreTheArrayItselfAndKeepMembersApart) {
    const Value obj = cell_with_canvas("{}");
    DiffCell cell(obj);
    Value added = Value::array();
    // The array is stored before anything is pushed into it. The parent added on the next line can
    // therefore appear in the cell only if the setter kept the handle instead of copying the
    // contents.
    cell.set_added_parents(added);
    added.as_array().push_back(Value::object({{"id", "p"}, {"name", "load"}}));
    EXPECT_EQ(to_text(cell.added_parents()), R"([{"id": "p", "name": "load"}])");
    EXPECT_TRUE(canvas_of(obj).as_object().at("added_parents").same(added));
    EXPECT_FALSE(canvas_of(obj).as_object().contains("removed_parents"));
    EXPECT_EQ(to_text(cell.removed_parents()), "[]");

    // A getter returns the stored array itself: changing it changes the cell.
    cell.set_prev_source(Value::array({"old\n"}));
    Value lines = cell.prev_source();
    lines.as_array().push_back("more\n");
    EXPECT_EQ(to_text(canvas_of(obj).as_object().at("prev_source")), R"(["old\n", "more\n"])");
}

TEST(DiffCellView, ArraySettersRefuseOtherKindsAndStoreNothing) {
    const Value obj = cell_with_canvas("{}");
    DiffCell cell(obj);
    const std::string before = to_text(obj);
    // Null is refused here although the getters pass a stored null through, so a null list can
    // come only from the document itself.
    for (const Value& bad : {Value(), Value("a\n"), Value::object(), Value(3)}) {
        expect_error<TypeError>([&] { cell.set_prev_source(bad); }, "value");
        expect_error<TypeError>([&] { cell.set_removed_parents(bad); }, "value");
        expect_error<TypeError>([&] { cell.set_added_parents(bad); }, "value");
    }
    EXPECT_EQ(to_text(obj), before);
}

TEST(DiffCellView, GettersReturnNullAsNullAndRefuseOtherKinds) {
    const Value nulls = cell_with_canvas(
        R"({"diff_status": null, "prev_source": null, "removed_parents": null, "added_parents": null})");
    DiffCell on_nulls(nulls);  // writes "unchanged" over the null status
    // Puts the null back through the shared canvas, since the getter would otherwise see the text
    // written by construction.
    canvas_of(nulls).as_object().set("diff_status", Value());
    EXPECT_TRUE(on_nulls.status().is_null());
    EXPECT_TRUE(on_nulls.prev_source().is_null());
    EXPECT_TRUE(on_nulls.removed_parents().is_null());
    EXPECT_TRUE(on_nulls.added_parents().is_null());

    const Value wrong = cell_with_canvas(R"({"prev_source": "x\n", "removed_parents": {}, "added_parents": 1})");
    DiffCell on_wrong(wrong);
    // Construction does not check the three list members, so only the status has to be spoiled
    // afterwards. The getters then report the stored member's name, unlike the setters, which
    // report "value".
    canvas_of(wrong).as_object().set("diff_status", Value(2));
    expect_error<TypeError>([&] { on_wrong.status(); }, "diff_status");
    expect_error<TypeError>([&] { on_wrong.prev_source(); }, "prev_source");
    expect_error<TypeError>([&] { on_wrong.removed_parents(); }, "removed_parents");
    expect_error<TypeError>([&] { on_wrong.added_parents(); }, "added_parents");
}

TEST(DiffCellView, ConstructorRefusesNonObjectsAndCellsWithoutCanvas) {
    // A document of the wrong kind is reported under "cell", the name of the argument, before any
    // member is looked up.
    for (const char* text : {"null", "[]", R"("cell")", "7"}) {
        expect_error<TypeError>([&] { DiffCell{parse(text)}; }, "cell");
    }
    // The path is followed from the outside in: a missing step is a KeyError for that step, and a
    // step of the wrong kind is a TypeError for it.
    expect_error<KeyError>([] { DiffCell{parse(R"({"cell_type": "code"})")}; }, "metadata");
    expect_error<KeyError>([] { DiffCell{parse(R"({"metadata": {}})")}; }, "canvas");
    expect_error<TypeError>([] { DiffCell{parse(R"({"metadata": []})")}; }, "metadata");
}

TEST(DiffCellView, InheritsTheCellView) {
    const Value obj = cell_with_canvas(R"({"id": "k", "parents": [{"id": "p", "name": "x"}]})");
    DiffCell cell(obj);
    EXPECT_EQ(to_text(cell.source()), R"(["a\n"])");
    // The inherited getter also hands out the stored array itself, so changes to it would show in
    // the canvas.
    EXPECT_TRUE(cell.parents().same(canvas_of(obj).as_object().at("parents")));
    cell.set_source(Value::array());
    EXPECT_EQ(to_text(obj.as_object().at("source")), "[]");
}

// ---- DiffParameter ----

TEST(DiffParameterView, ConstructionAddsUnchangedToThatVeryObject) {
    // The stale "removed" is overwritten where it stands, and the other members keep their order
    // and text.
    const Value obj = parse(R"({"name": "lr", "type": "float", "value": "0.1", "diff_status": "removed"})");
    const DiffParameter parameter(obj);
    EXPECT_TRUE(parameter.data().same(obj));
    EXPECT_EQ(to_text(obj), R"({"name": "lr", "type": "float", "value": "0.1", "diff_status": "unchanged"})");
    EXPECT_EQ(parameter.name(), Value("lr"));
    EXPECT_EQ(parameter.type(), Value("float"));
    EXPECT_EQ(parameter.value(), Value("0.1"));
    EXPECT_EQ(parameter.status(), Value("unchanged"));
}

TEST(DiffParameterView, ConstructorRefusesNonObjects) {
    // The argument is reported as "data" here, not "cell" as for the cell view.
    for (const char* text : {"null", "[]", R"("lr")", "1.5", "true"}) {
        expect_error<TypeError>([&] { DiffParameter{parse(text)}; }, "data");
    }
}

TEST(DiffParameterView, PreviousTypeAndValueFallBackToTheCurrentOnes) {
    const Value obj = parse(R"({"name": "lr", "type": "float", "value": "0.1"})");
    DiffParameter parameter(obj);
    EXPECT_EQ(parameter.prev_type(), Value("float"));
    EXPECT_EQ(parameter.prev_value(), Value("0.1"));
    // The setters run in this order on purpose for the text below: new members are appended, so
    // "prev_value" comes before "prev_type", and both follow the status added by construction.
    parameter.set_prev_value(Value("0.5"));
    parameter.set_prev_type(Value("text"));
    EXPECT_EQ(parameter.prev_value(), Value("0.5"));
    EXPECT_EQ(parameter.prev_type(), Value("text"));
    EXPECT_EQ(parameter.value(), Value("0.1"));
    EXPECT_EQ(parameter.type(), Value("float"));
    EXPECT_EQ(to_text(obj),
              R"({"name": "lr", "type": "float", "value": "0.1", "diff_status": "unchanged", "prev_value": "0.5", "prev_type": "text"})");
}

TEST(DiffParameterView, PreviousMembersNeedTheCurrentOnes) {
    // "prev_type" is present and valid, yet reading it fails because "type" is missing. The
    // fallback is read even when it is not needed.
    DiffParameter no_type(parse(R"({"name": "lr", "prev_type": "float", "value": "1"})"));
    expect_error<KeyError>([&] { no_type.prev_type(); }, "type");
    DiffParameter no_value(parse(R"({"name": "lr", "type": "float", "prev_value": "1"})"));
    expect_error<KeyError>([&] { no_value.prev_value(); }, "value");
    // The same holds for the kind: a number under "value" stops prev_value() although the stored
    // previous value is text.
    DiffParameter number_value(parse(R"({"name": "lr", "type": "float", "value": 1, "prev_value": "1"})"));
    expect_error<TypeError>([&] { number_value.prev_value(); }, "value");
}

TEST(DiffParameterView, StatusIsStoredAndChecked) {
    const Value obj = parse(R"({"name": "lr"})");
    DiffParameter parameter(obj);
    parameter.set_status(Value(DiffParameter::REMOVED));
    EXPECT_EQ(parameter.status(), Value("removed"));
    EXPECT_EQ(obj.as_object().at("diff_status"), Value("removed"));
    EXPECT_THROW(parameter.set_status(Value("REMOVED")), AssertionError);
    expect_error<TypeError>([&] { parameter.set_status(Value()); }, "value");
    EXPECT_EQ(obj.as_object().at("diff_status"), Value("removed"));
    // Removes the member through the test's own handle to bring back the absent case, which
    // construction otherwise rules out. The default that is then read must not be written back.
    obj.as_object().erase("diff_status");
    EXPECT_EQ(parameter.status(), Value("unchanged")) << "an absent status reads as unchanged";
    EXPECT_FALSE(obj.as_object().contains("diff_status"));
}

TEST(DiffParameterView, TextSettersRefuseOtherKindsNullIncluded) {
    const Value obj = parse(R"({"name": "lr", "type": "float", "value": "0.1"})");
    DiffParameter parameter(obj);
    // Taken after construction, so a refused setter must leave even the added status untouched.
    const std::string before = to_text(obj);
    for (const Value& bad : {Value(), Value(1), Value::array(), Value(false)}) {
        expect_error<TypeError>([&] { parameter.set_prev_type(bad); }, "value");
        expect_error<TypeError>([&] { parameter.set_prev_value(bad); }, "value");
    }
    EXPECT_EQ(to_text(obj), before);
}

TEST(DiffParameterView, GettersReadNullAsNullAndRefuseOtherKinds) {
    DiffParameter nulls(parse(R"({"name": null, "type": null, "value": null, "prev_type": null})"));
    EXPECT_TRUE(nulls.name().is_null());
    EXPECT_TRUE(nulls.type().is_null());
    EXPECT_TRUE(nulls.value().is_null());
    EXPECT_TRUE(nulls.prev_type().is_null());
    // There is no "prev_value" member, so this null comes from the fallback to "value".
    EXPECT_TRUE(nulls.prev_value().is_null());

    // A number value builds without error but cannot be read.
    DiffParameter wrong(parse(R"({"name": 3, "type": ["a"], "value": 1.5, "prev_type": true})"));
    expect_error<TypeError>([&] { wrong.name(); }, "name");
    expect_error<TypeError>([&] { wrong.type(); }, "type");
    expect_error<TypeError>([&] { wrong.value(); }, "value");
    // With no previous value stored, the fallback is read and the error names "value", the member
    // that is really at fault.
    expect_error<TypeError>([&] { wrong.prev_value(); }, "value");
    // "type" is valid text here, so the error can only come from the previous member.
    DiffParameter bad_prev(parse(R"({"type": "a", "prev_type": {}})"));
    expect_error<TypeError>([&] { bad_prev.prev_type(); }, "prev_type");

    // An empty object is enough to construct the view; a missing member is reported only when it
    // is read.
    DiffParameter empty(parse("{}"));
    expect_error<KeyError>([&] { empty.name(); }, "name");
    expect_error<KeyError>([&] { empty.type(); }, "type");
    expect_error<KeyError>([&] { empty.value(); }, "value");
}

}  // namespace
