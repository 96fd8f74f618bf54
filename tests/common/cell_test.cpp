// The cell view: where each member lives, what absent, null and wrong kinds read as, and that
// every write lands in the cell object itself.
#include <gtest/gtest.h>

#include "olvex/cell.hpp"
#include "olvex/errors.hpp"
#include "olvex/json/reader.hpp"
#include "olvex/json/writer.hpp"

namespace {

using olvex::Cell;
using olvex::json::parse;
using olvex::json::to_text;
using olvex::json::Value;

// Splices `canvas` in as raw JSON, so it has to be the text of one whole value. The "}}" added
// after it closes "metadata" and then the cell: "{}" ends the text as `"metadata": {"canvas":
// {}}}`.
Value cell_with_canvas(const char* canvas) {
    return parse(std::string(R"({"cell_type": "code", "source": ["a\n", "b"], "metadata": {"canvas": )") + canvas + "}}");
}

TEST(CellView, ReadsMembersWhereTheyAreStored) {
    const Value obj = cell_with_canvas(R"({"id": "k1", "name": "load", "parents": [{"id": "k0", "name": "x"}], "comments": ["hi"]})");
    const Cell cell(obj);
    // Identity, not equality: the view has to hold the very object it was given, or its writes
    // would miss `obj`.
    EXPECT_TRUE(cell.data().same(obj));
    EXPECT_EQ(cell.name(), "load");
    EXPECT_EQ(cell.weft_id(), "k1");
    EXPECT_EQ(to_text(cell.source()), R"(["a\n", "b"])");
    EXPECT_EQ(to_text(cell.parents()), R"([{"id": "k0", "name": "x"}])");
    EXPECT_EQ(to_text(cell.comments()), R"(["hi"])");
    // Getters give the stored values themselves.
    EXPECT_TRUE(cell.parents().same(obj.as_object().at("metadata").as_object().at("canvas").as_object().at("parents")));
    EXPECT_TRUE(cell.source().same(obj.as_object().at("source")));
}

TEST(CellView, AbsentAndNullMembersReadAsEmptyWithoutBeingStored) {
    for (const char* canvas : {R"({})", R"({"name": null, "parents": null, "comments": null, "id": null})"}) {
        Value obj = cell_with_canvas(canvas);
        // The helper always puts a source in, so it is taken out here before the snapshot, to make
        // "source" absent too.
        obj.as_object().erase("source");
        const std::string before = to_text(obj);
        Cell cell(obj);
        EXPECT_EQ(cell.name(), std::nullopt);
        EXPECT_EQ(cell.weft_id(), std::nullopt);
        // Appending to the returned lists shows whether a getter had quietly stored its empty
        // list: the "x" would then appear in the text of `obj`.
        for (Value list : {cell.source(), cell.parents(), cell.comments()}) list.as_array().push_back("x");
        EXPECT_EQ(to_text(obj), before) << canvas;
    }
}

TEST(CellView, ASourceTextReadsAsItsLines) {
    const Cell cell(parse(R"({"source": "a\nb\n\nc", "metadata": {"canvas": {}}})"));
    // The text is cut after each line feed, which stays with its line. The blank line is therefore
    // "\n" alone, and the last piece, "c", has none.
    EXPECT_EQ(to_text(cell.source()), R"(["a\n", "b\n", "\n", "c"])");
    const Cell empty(parse(R"({"source": "", "metadata": {"canvas": {}}})"));
    EXPECT_EQ(to_text(empty.source()), "[]");
}

TEST(CellView, WritesLandInTheCellObject) {
    Value obj = cell_with_canvas(R"({"id": "k1"})");
    Cell cell(obj);
    cell.set_name("train");
    cell.set_source(Value::array({"x = 1\n"}));
    cell.set_parents(Value::array({Value::object({{"id", "k0"}})}));
    // The canvas has no "comments" yet, so the first call has to create the list and the second
    // has to append to it.
    cell.add_comment("first");
    cell.add_comment("second");
    // Two different ids: this one replaces "k1" inside the canvas and keeps its place as the first
    // member, while set_cell_id adds an "id" at the end of the cell itself.
    cell.set_weft_id("k2");
    cell.set_cell_id("c2");
    EXPECT_EQ(to_text(obj),
              R"({"cell_type": "code", "source": ["x = 1\n"], "metadata": {"canvas": {"id": "k2", "name": "train", )"
              R"("parents": [{"id": "k0"}], "comments": ["first", "second"]}}, "id": "c2"})");
    // Another view over the same object sees the writes.
    EXPECT_EQ(Cell(obj).name(), "train");
}

// The text of a whole cell with one member of the wrong kind, and the name that the error has to
// report for it.
struct WrongKind {
    const char* canvas_or_cell;
    const char* member;
};

class CellWrongKind : public testing::TestWithParam<WrongKind> {};

TEST_P(CellWrongKind, IsATypeErrorNamingTheMember) {
    const auto& c = GetParam();
    const std::string text = c.canvas_or_cell;
    // Built outside the `try`, so an error from the constructor cannot pass for the getter's: a
    // cell with a bad member still has to make a view.
    const Cell cell(parse(text));
    const std::string member = c.member;
    try {
        if (member == "name") (void)cell.name();
        if (member == "parents") (void)cell.parents();
        if (member == "comments") (void)cell.comments();
        if (member == "source") (void)cell.source();
        if (member == "id") (void)cell.weft_id();
        // These two have no getter of their own here. The name lies below both, so reading it has
        // to go through them and stop at the bad one.
        if (member == "metadata" || member == "canvas") (void)cell.name();
        // Reached when the getter returns normally, and also when no branch matches, so a misspelt
        // member in the table fails instead of passing unnoticed.
        FAIL() << text;
    } catch (const olvex::TypeError& e) {
        EXPECT_EQ(e.argument(), member);
    }
}

// A list member takes no other container ("parents" as {}), and "comments" takes no bare text,
// although "source" does.
INSTANTIATE_TEST_SUITE_P(Members, CellWrongKind, testing::Values(
    WrongKind{R"({"metadata": {"canvas": {"name": 3}}})", "name"},
    WrongKind{R"({"metadata": {"canvas": {"parents": {}}}})", "parents"},
    WrongKind{R"({"metadata": {"canvas": {"comments": "c"}}})", "comments"},
    WrongKind{R"({"source": 1, "metadata": {"canvas": {}}})", "source"},
    WrongKind{R"({"metadata": {"canvas": {"id": 7}}})", "id"},
    WrongKind{R"({"metadata": []})", "metadata"},
    WrongKind{R"({"metadata": {"canvas": "x"}})", "canvas"}));

TEST(CellView, AMissingMetadataOrCanvasIsAKeyErrorNamingIt) {
    for (const auto& [text, key] : {std::pair{R"({"source": []})", "metadata"}, std::pair{R"({"metadata": {}})", "canvas"}}) {
        Cell cell(parse(text));
        try {
            // A write does not create the missing container either: it throws, naming the first
            // one missing on the way down.
            cell.set_name("x");
            FAIL() << text;
        } catch (const olvex::KeyError& e) {
            EXPECT_EQ(e.key(), key);
        }
        EXPECT_NO_THROW((void)cell.source());  // "source" is not a canvas member
    }
}

TEST(CellView, OnlyObjectsMakeCells) {
    // null is refused here as well, although a null member inside a cell reads as absent.
    for (const char* text : {"[]", "null", "\"cell\"", "3"}) {
        try {
            Cell cell(parse(text));
            FAIL() << text;
        } catch (const olvex::TypeError& e) {
            EXPECT_EQ(e.argument(), "cell");
        }
    }
}

}  // namespace
