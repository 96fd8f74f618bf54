// The first look at the kept cells against the change test that it spares: for each pair of
// versions, what the look finds, and that the change test told of it gives what the change
// test alone gives (the same answer or error, the same parents' names taken out). Then the
// looks taken on several threads, against looks taken one at a time.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "cell_changed.hpp"
#include "kept_cell_looks.hpp"
#include "merge_state.hpp"
#include "notebook_builder.hpp"
#include "olvex/errors.hpp"
#include "olvex/json/reader.hpp"
#include "olvex/json/writer.hpp"

namespace olvex::test {
namespace {

using json::parse;

// A cell of canvas members `canvas` (after the id) and top-level members `top` (after the
// metadata).
std::string cell(const std::string& canvas, const std::string& top = R"("source": ["x\n"])") {
    return R"({"cell_type": "code", "metadata": {"canvas": {"id": "c1")" + (canvas.empty() ? "" : ", " + canvas) +
           "}}" + (top.empty() ? "" : ", " + top) + "}";
}

const std::string kParents = R"("parents": [{"id": "p", "name": "P"}])";

struct LookCase {
    const char* what;
    std::string older, newer;
    Likeness look;
};

void PrintTo(const LookCase& c, std::ostream* os) { *os << c.what; }

const LookCase kLooks[] = {
    {"equal copies", cell(R"("name": "A", )" + kParents), cell(R"("name": "A", )" + kParents), Likeness::Alike},
    {"a source line changed", cell(""), cell("", R"("source": ["y\n"])"), Likeness::Different},
    {"a source line added", cell(""), cell("", R"("source": ["x\n", "y\n"])"), Likeness::Different},
    {"the source a text instead of lines", cell(""), cell("", R"("source": "x\n")"), Likeness::Different},
    {"outputs and the execution count changed", cell("", R"("source": [], "outputs": [1], "execution_count": 1)"),
     cell("", R"("source": [], "outputs": [2], "execution_count": 2)"), Likeness::Alike},
    {"outputs only in the newer", cell(""), cell("", R"("source": ["x\n"], "outputs": [])"), Likeness::Alike},
    {"outputs only in the older (the removal counts)", cell("", R"("source": ["x\n"], "outputs": [])"), cell(""),
     Likeness::Different},
    {"execution count only in the older", cell("", R"("execution_count": 3)"), cell("", ""), Likeness::Different},
    {"another top-level member in the newer", cell(""), cell("", R"("source": ["x\n"], "foo": null)"),
     Likeness::Different},
    {"members in another order", cell(R"("name": "A", "headerColor": "red")", R"("source": ["x\n"], "outputs": [])"),
     R"({"outputs": [], "source": ["x\n"], "metadata": {"canvas": {"headerColor": "red", "name": "A", "id": "c1"}}, "cell_type": "code"})",
     Likeness::Alike},
    // The canvas name is compared at the visit, after the look.
    {"the canvas name changed", cell(R"("name": "A")"), cell(R"("name": "B")"), Likeness::Alike},
    {"a canvas name null against none", cell(R"("name": null)"), cell(""), Likeness::Alike},
    {"a name only in the newer", cell(""), cell(R"("name": "A")"), Likeness::Alike},
    {"the parents' names changed or gone", cell(R"("parents": [{"id": "p", "name": "P"}, {"id": "q"}])"),
     cell(R"("parents": [{"id": "p"}, {"name": "Q", "id": "q"}])"), Likeness::Alike},
    {"a parent id changed", cell(kParents), cell(R"("parents": [{"id": "r", "name": "P"}])"), Likeness::Different},
    {"a parent entry with another member", cell(kParents), cell(R"("parents": [{"id": "p", "x": 1}])"),
     Likeness::Different},
    {"parents null against none", cell(R"("parents": null)"), cell(R"("parents": [])"), Likeness::Different},
    {"parents that are no list", cell(R"("parents": "p")"), cell(R"("parents": "p")"), Likeness::Unknown},
    {"a parent entry that is no object", cell(kParents), cell(R"("parents": ["p"])"), Likeness::Unknown},
    {"the header colour changed", cell(R"("headerColor": "red")"), cell(R"("headerColor": "blue")"),
     Likeness::Different},
    {"a comment added", cell(R"("comments": [])"), cell(R"("comments": ["c"])"), Likeness::Different},
    {"a number written another way", cell(R"("x": {"n": 1, "m": [true, null]})"),
     cell(R"("x": {"m": [true, null], "n": 1.0})"), Likeness::Alike},
    {"a number changed deep down", cell(R"("x": {"n": [[1]]})"), cell(R"("x": {"n": [[2]]})"), Likeness::Different},
    {"a boolean changed", cell(R"("x": true)"), cell(R"("x": false)"), Likeness::Different},
    {"another metadata member changed", R"({"metadata": {"canvas": {"id": "c1"}, "tags": ["a"]}})",
     R"({"metadata": {"canvas": {"id": "c1"}, "tags": ["b"]}})", Likeness::Different},
    {"no canvas object", R"({"metadata": {"canvas": 1}})", R"({"metadata": {"canvas": 1}})", Likeness::Unknown},
};

// What a change test gave: whether the cell changed, or the kind of its error.
std::string outcome(const std::function<bool()>& test) {
    try {
        return test() ? "changed" : "unchanged";
    } catch (const TypeError&) {
        return "TypeError";
    } catch (const KeyError&) {
        return "KeyError";
    }
}

class Look : public testing::TestWithParam<LookCase> {};

TEST_P(Look, FindsWhatItShouldAndTheToldChangeTestAgreesWithThePlainOne) {
    const LookCase& c = GetParam();
    const Value older = parse(c.older), newer = parse(c.newer);
    const Likeness look = look_at(older, newer);
    EXPECT_EQ(static_cast<int>(look), static_cast<int>(c.look));

    const Value plain_older = older.deep_copy(), plain_newer = newer.deep_copy();
    const std::string plain = outcome([&] {
        return !_cell_changed_apart_from_outputs(MergeCell(plain_older, MergeCell::BASE),
                                                 MergeCell(plain_newer, MergeCell::CURRENT))
                    .empty();
    });
    const std::string told = outcome([&] {
        return changed_apart_from_outputs(MergeCell(older, MergeCell::BASE), MergeCell(newer, MergeCell::CURRENT), look);
    });
    EXPECT_EQ(told, plain);
    // The parents' names are gone from both alike.
    EXPECT_EQ(json::to_text(older), json::to_text(plain_older));
    EXPECT_EQ(json::to_text(newer), json::to_text(plain_newer));

    // The difference itself, where the look spares it, is the empty one.
    const Value again_older = parse(c.older), again_newer = parse(c.newer);
    const auto difference = [&](const Value& a, const Value& b, Likeness l) -> std::optional<std::string> {
        try {
            return _cell_changed_apart_from_outputs(MergeCell(a, MergeCell::BASE), MergeCell(b, MergeCell::CURRENT), l)
                .to_text();
        } catch (const Error&) {
            return std::nullopt;
        }
    };
    EXPECT_EQ(difference(older, newer, look), difference(again_older, again_newer, Likeness::Unknown));
}

INSTANTIATE_TEST_SUITE_P(Cells, Look, testing::ValuesIn(kLooks));

TEST(Look, TheSameObjectIsAlike) {
    const Value a = parse(cell(kParents));
    EXPECT_EQ(look_at(a, a), Likeness::Alike);
}

TEST(Look, AnObjectOfMoreMembersThanItComparesIsLeftToTheChangeTest) {
    std::string members;
    for (int i = 0; i < 100; ++i) members += (i ? ", " : "") + std::string("\"k") + std::to_string(i) + "\": " + std::to_string(i);
    const Value a = parse(cell(R"("x": {)" + members + "}"));
    EXPECT_EQ(look_at(a, a.deep_copy()), Likeness::Unknown);
    EXPECT_FALSE(changed_apart_from_outputs(MergeCell(a, MergeCell::BASE), MergeCell(a.deep_copy(), MergeCell::CURRENT),
                                            Likeness::Unknown));
}

// Notebooks of enough cells for several threads: every seventh cell's current source changed,
// every fifth cell's incoming name, every eleventh cell gone from the incoming version.
TEST(KeptCellsLookedAt, OnSeveralThreadsAsOneAtATime) {
    std::vector<C> base, current, incoming;
    for (int i = 0; i < 5000; ++i) {
        const std::string id = "c" + std::to_string(i);
        base.push_back(C(id).name("n" + std::to_string(i)).src({"x = 1\n"}));
        current.push_back(C(id).name("n" + std::to_string(i)).src({i % 7 == 0 ? "x = 2\n" : "x = 1\n"}));
        if (i % 11 != 0) incoming.push_back(C(id).name(i % 5 == 0 ? "m" : "n" + std::to_string(i)).src({"x = 1\n"}));
    }
    MergeState state;
    state.base = notebook(base);
    state.current = notebook(current);
    state.incoming = notebook(incoming);
    state.base_cells = build_cell_map(state.base, MergeCell::BASE);
    state.current_cells = build_cell_map(state.current, MergeCell::CURRENT);
    state.incoming_cells = build_cell_map(state.incoming, MergeCell::INCOMING);

    for (const unsigned threads : {1u, 4u, 8u}) {
        const std::vector<KeptCell> cells = kept_cells_looked_at(state, threads, true);
        ASSERT_EQ(cells.size(), base.size());
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const KeptCell& k = cells[i];
            ASSERT_EQ(state.base_cells.id_at(k.base_at), "c" + std::to_string(i));
            ASSERT_EQ(incoming_of(state, k) == nullptr, i % 11 == 0) << i;
            EXPECT_EQ(k.current_look, i % 7 == 0 ? Likeness::Different : Likeness::Alike) << i;
            EXPECT_EQ(k.incoming_look, incoming_of(state, k) == nullptr ? Likeness::Unknown : Likeness::Alike) << i;
            // The names are compared as well (the visits trust that while no name is set).
            EXPECT_EQ(k.current_names_same, i % 7 != 0) << i;
            EXPECT_EQ(k.incoming_names_same, incoming_of(state, k) != nullptr && i % 5 != 0) << i;
        }
    }
    // Without looking, every look is left to the change test.
    for (const KeptCell& k : kept_cells_looked_at(state, 4, false)) {
        EXPECT_EQ(k.current_look, Likeness::Unknown);
        EXPECT_EQ(k.incoming_look, Likeness::Unknown);
    }
}

// Versions that share nodes (a caller may pass them so): every cell of the ancestor holds one
// source array and one large object, which each thread compares with its cell's copies at
// once. A thread sanitizer run sees no race (the look reads only: no count, no index built).
TEST(KeptCellsLookedAt, VersionsThatShareTheirNodes) {
    const Value source = Value::array({"a\n", "b\n"});
    Value extra = Value::object();
    for (int k = 0; k < 20; ++k) extra.as_object().set("k" + std::to_string(k), k);
    std::vector<C> ids;
    for (int i = 0; i < 3000; ++i) ids.push_back(C("c" + std::to_string(i)).name("n"));
    MergeState state;
    state.base = notebook(ids);
    state.current = notebook(ids);
    const json::Array& base_cells = cells_of(state.base).as_array();
    const json::Array& current_cells = cells_of(state.current).as_array();
    for (std::size_t i = 0; i < base_cells.size(); ++i) {
        base_cells[i].as_object().set("source", source);
        base_cells[i].as_object().set("extra", extra);
        current_cells[i].as_object().set("source", source.deep_copy());
        current_cells[i].as_object().set("extra", extra.deep_copy());
    }
    state.incoming = state.base;
    state.base_cells = build_cell_map(state.base, MergeCell::BASE);
    state.current_cells = build_cell_map(state.current, MergeCell::CURRENT);
    state.incoming_cells = build_cell_map(state.incoming, MergeCell::INCOMING);
    for (const KeptCell& k : kept_cells_looked_at(state, 8, true)) {
        EXPECT_EQ(k.current_look, Likeness::Alike);
        EXPECT_EQ(k.incoming_look, Likeness::Alike);
    }
}

// A notebook of enough cells for the threads of the looks and of the parent clean-up, with
// every kind of visit: sources changed on either side or both, names changed and taken by
// another cell, cells removed, and unnamed cells whose parents' names are written out as the
// change tests leave them.
struct BigTriple {
    Value base, current, incoming;
    BigTriple() {
        std::vector<C> b, c, i;
        for (int k = 0; k < 2500; ++k) {
            const std::string id = "c" + std::to_string(k);
            const std::string name = k % 3 == 0 ? "" : "n" + std::to_string(k);
            const std::string parents =
                k == 0 ? "[]" : R"([{"id": "c)" + std::to_string(k - 1) + R"(", "name": "n)" + std::to_string(k - 1) + R"("}])";
            const C cell = C(id).name(name).src({"a\n", "b\n", "c\n"}).parents(parents);
            b.push_back(cell);
            if (k % 17 != 0) {
                C mine = C(id).name(k % 13 == 0 ? "renamed" + std::to_string(k) : name).src({k % 7 == 0 ? "A\n" : "a\n", "b\n", "c\n"});
                mine.parents(k % 19 == 0 ? R"([{"id": "c)" + std::to_string(k - 1) + R"(", "name": "other"}])" : parents);
                c.push_back(mine);
            }
            if (k % 11 != 0) {
                const std::string theirs_name = k % 23 == 0 ? "n" + std::to_string(k + 1) : name;
                i.push_back(C(id).name(theirs_name).src({"a\n", "b\n", k % 5 == 0 ? "C\n" : "c\n"}).parents(parents));
            }
        }
        base = notebook(b);
        current = notebook(c);
        incoming = notebook(i);
    }
};

// Read from files, the documents share no node and the parents' names go on threads of
// their own; in memory they go visit by visit. The results are the same.
TEST(KeptCellsLookedAt, AMergeOfFilesGivesWhatTheMergeInMemoryGives) {
    BigTriple t;
    MergeRun run;
    const Value from_files = run.run(t.base, t.current, t.incoming);
    MergeOptions options;
    options.new_id = counting_ids();
    const MergeResult in_memory = merge_documents(t.base.deep_copy(), t.current.deep_copy(), t.incoming.deep_copy(),
                                                  "nb.ipynb", options);
    EXPECT_EQ(run.written, json::to_text(in_memory.merged));
    // An unnamed cell (c3) kept its link, without the name.
    const Value& kept = cells_of(from_files).as_array()[2];
    const json::Object& canvas = kept.as_object().at("metadata").as_object().at("canvas").as_object();
    EXPECT_EQ(canvas.at("id").as_string(), "c3");
    EXPECT_EQ(json::to_text(canvas.at("parents")), R"([{"id": "c2"}])");
}

// On documents apart, the looks' cells lose their parents' names; a cell whose look is not
// known keeps them for its change test, which meets its error as before.
TEST(KeptCellsLookedAt, TakesTheParentsNamesOutOfDocumentsApart) {
    BigTriple t;
    MergeState state;
    state.base = t.base;
    state.current = t.current;
    state.incoming = t.incoming;
    // A parent list that is no list (c2's): the look cannot tell, and leaves the cell alone.
    cells_of(state.current).as_array()[1].as_object().at("metadata").as_object().at("canvas").as_object().set("parents", 5);
    state.base_cells = build_cell_map(state.base, MergeCell::BASE);
    state.current_cells = build_cell_map(state.current, MergeCell::CURRENT);
    state.incoming_cells = build_cell_map(state.incoming, MergeCell::INCOMING);
    state.trees_apart = true;
    const std::vector<KeptCell> cells = kept_cells_looked_at(state, 4, true);
    const auto parents = [](const MergeCell& view) { return json::to_text(view.parents()); };
    // cells[0] is c1 (c0 is gone from the current version).
    ASSERT_EQ(state.base_cells.id_at(cells[2].base_at), "c3");
    EXPECT_TRUE(cells[2].names_gone);
    EXPECT_EQ(parents(base_of(state, cells[2])), R"([{"id": "c2"}])");
    EXPECT_EQ(parents(current_of(state, cells[2])), R"([{"id": "c2"}])");
    EXPECT_EQ(parents(*incoming_of(state, cells[2])), R"([{"id": "c2"}])");
    ASSERT_EQ(state.base_cells.id_at(cells[1].base_at), "c2");
    EXPECT_EQ(cells[1].current_look, Likeness::Unknown);
    EXPECT_EQ(parents(*incoming_of(state, cells[1])), R"([{"id": "c1"}])");  // its incoming look is known
    EXPECT_THROW(changed_apart_from_outputs(base_of(state, cells[1]), current_of(state, cells[1]), cells[1].current_look, cells[1].names_gone),
                 TypeError);
}

// The parent clean-up of enough cells for its threads: every kind of parent list, against
// what the clean-up is to make of it (links to named cells of the result, ids alone; an
// unnamed cell's list as it was).
TEST(ParentCleanUp, OnSeveralThreadsCutsEveryListAsInTurn) {
    constexpr int kCells = 3000;
    const auto named = [](int j) { return j >= 0 && j < kCells && j % 4 != 0; };
    const auto id = [](int j) { return "c" + std::to_string(j); };
    std::vector<C> cells;
    std::vector<std::string> expected;
    for (int k = 0; k < kCells; ++k) {
        C c(id(k));
        c.name(named(k) ? "n" + std::to_string(k) : "");
        std::vector<int> links;
        std::string list;
        switch (k % 5) {
            case 0: break;  // none
            case 1: links = {k - 1}; list = R"([{"id": ")" + id(k - 1) + R"("}])"; break;
            case 2: links = {k - 1}; list = R"([{"id": ")" + id(k - 1) + R"(", "name": "x"}])"; break;
            case 3: links = {k - 2}; list = R"([{"id": "gone"}, {"id": ")" + id(k - 2) + R"("}])"; break;
            case 4: list = "null"; break;
        }
        if (!list.empty()) c.parents(list);
        cells.push_back(c);
        if (!named(k)) {
            expected.push_back(list.empty() ? "-" : json::to_text(json::parse(list)));
            continue;
        }
        std::string e = "[";
        for (const int j : links) {
            if (named(j)) e += (e.size() > 1 ? ", " : "") + std::string(R"({"id": ")") + id(j) + R"("})";
        }
        expected.push_back(e + "]");
    }
    MergeState state;
    state.current = notebook(cells);
    state.merged_cells = build_cell_map(state.current, MergeCell::CURRENT);
    clean_up_parents(state);
    int k = 0;
    for (const auto& [cell_id, view] : state.merged_cells) {
        const Value* parents = view.canvas_member("parents");
        EXPECT_EQ(parents == nullptr ? "-" : json::to_text(*parents), expected[k]) << cell_id;
        ++k;
    }
}

}  // namespace
}  // namespace olvex::test
