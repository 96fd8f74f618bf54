// comp_names kept up to date while the kept cells are merged: the same answers as a rebuild
// from merged_cells, checked at every lookup point of random merges, and the index's own
// bookkeeping of replacements, removals, insertions and renames.
#include <gtest/gtest.h>

#include <optional>
#include <random>

#include "notebook_builder.hpp"
#include "olvex/json/writer.hpp"
#include "olvex/errors.hpp"
#include "comp_name_index.hpp"
#include "merge_state.hpp"

namespace olvex::test {
namespace {

CellMap cells_of_notebook(const Value& nb) { return build_cell_map(nb, MergeCell::CURRENT); }

TEST(CompNameIndex, FollowsEveryKindOfChangeLikeARebuild) {
    Value nb = notebook({C("a").name("X"), C("b").name("Y"), C("c").name("X"), C("d")});
    CellMap cells = cells_of_notebook(nb);
    CompNameIndex index(cells);
    EXPECT_TRUE(index.agrees_with(cells));
    EXPECT_EQ(index.find("X"), "c");  // the later bearer wins

    cells.find("c")->set_name("Z");  // a rename through a view the index does not see ...
    EXPECT_FALSE(index.agrees_with(cells));
    index.refresh(cells, "c");  // ... until it is told
    EXPECT_TRUE(index.agrees_with(cells));
    EXPECT_EQ(index.find("X"), "a");

    // An entry put directly after "a" comes before "b" and "c".
    cells.insert_after("a", "n1", MergeCell(C("n1").name("Z").json(), MergeCell::INCOMING));
    index.placed_after(cells, "a", "n1");
    EXPECT_TRUE(index.agrees_with(cells));
    EXPECT_EQ(index.find("Z"), "c");
    // One more directly after "a" comes before "n1".
    cells.insert_after("a", "n2", MergeCell(C("n2").name("Y").json(), MergeCell::INCOMING));
    index.placed_after(cells, "a", "n2");
    EXPECT_EQ(index.find("Y"), "b");
    // An entry moved to directly after "d" is now the last.
    MergeCell moved = *cells.find("n2");
    cells.insert_after("d", "n2", moved);
    index.placed_after(cells, "d", "n2");
    EXPECT_TRUE(index.agrees_with(cells));
    EXPECT_EQ(index.find("Y"), "n2");

    cells.assign("c", MergeCell(C("c").name("Y").json(), MergeCell::INCOMING));  // replaced in place
    index.refresh(cells, "c");
    EXPECT_EQ(index.find("Y"), "n2");
    EXPECT_EQ(index.find("Z"), "n1");
    cells.erase("n2");
    index.refresh(cells, "n2");
    EXPECT_TRUE(index.agrees_with(cells));
    EXPECT_EQ(index.find("Y"), "c");
    cells.find("d")->set_name("");  // an empty name is no name
    index.refresh(cells, "d");
    EXPECT_EQ(index.find(""), std::nullopt);
    EXPECT_TRUE(index.agrees_with(cells));

    // Many entries put one after another at one place use up the room between two labels.
    for (int k = 0; k < 80; ++k) {
        const std::string id = "chain" + std::to_string(k);
        cells.insert_after(k % 2 == 0 ? "a" : "chain" + std::to_string(k - 1), id,
                           MergeCell(C(id).name(k % 3 == 0 ? "X" : "W").json(), MergeCell::INCOMING));
        index.placed_after(cells, k % 2 == 0 ? "a" : "chain" + std::to_string(k - 1), id);
        ASSERT_TRUE(index.agrees_with(cells)) << k;
    }
}

// Random triples in the spirit of the differential check, with few names so that they clash,
// and fresh identities that now and then repeat a cell id of the notebook.
class RandomTriple {
public:
    explicit RandomTriple(unsigned seed) : rng_(seed) {}

    Value base_nb, current_nb, incoming_nb;

    void make() {
        // A C shares its object with its copies, so every version builds its cells anew from
        // the same recipe (id and seed).
        std::vector<std::pair<std::string, unsigned>> recipes;
        const int n = pick(1, 12);
        for (int k = 0; k < n; ++k) recipes.emplace_back("c" + std::to_string(k), rng_());
        std::vector<C> base;
        for (const auto& [id, seed] : recipes) base.push_back(cell(id, seed));
        std::vector<C> current = side(recipes, "cur"), incoming = side(recipes, "inc");
        base_nb = notebook(base);
        current_nb = notebook(current);
        incoming_nb = notebook(incoming);
    }

    IdSource ids(const std::vector<std::string>& known) {
        auto n = std::make_shared<int>(0);
        auto rng = std::make_shared<std::mt19937>(rng_());
        return [n, rng, known] {
            if (!known.empty() && (*rng)() % 4 == 0) return known[(*rng)() % known.size()];
            return "fresh-" + std::to_string(++*n);
        };
    }

private:
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }

    static C cell(const std::string& id, unsigned seed) {
        static const char* names[] = {"load", "train", "", ">>> load", "<<< train", "eval"};
        std::mt19937 r(seed);
        auto chance = [&r](double p) { return std::uniform_real_distribution<double>(0, 1)(r) < p; };
        C c(id);
        if (chance(0.8)) c.name(names[r() % 6]);
        if (chance(0.5)) c.color(chance(0.5) ? "#f00" : "#0f0");
        if (chance(0.5)) c.comments(chance(0.5) ? R"(["a"])" : "[]");
        c.src({chance(0.5) ? "a = 1\n" : "b = 2\n", "c\n"});
        return c;
    }

    C mutated(C c) {
        static const char* names[] = {"load", "train", "", ">>> load", "eval", "other"};
        const int r = pick(0, 5);
        if (r == 0) c.name(names[pick(0, 5)]);
        if (r == 1) c.color("#00f");
        if (r == 2) c.comments(R"(["b", "a"])");
        if (r >= 3) c.src({"x = " + std::to_string(pick(0, 3)) + "\n", "c\n"});
        if (r == 5) c.exec(pick(1, 3));
        return c;
    }

    std::vector<C> side(const std::vector<std::pair<std::string, unsigned>>& recipes, const std::string& tag) {
        std::vector<C> out;
        for (const auto& [id, seed] : recipes) {
            const int r = pick(0, 9);
            if (r == 0) continue;  // removed
            out.push_back(r <= 4 ? mutated(cell(id, seed)) : cell(id, seed));  // changed or kept
        }
        for (int k = pick(0, 2); k > 0; --k) {
            out.insert(out.begin() + pick(0, static_cast<int>(out.size())), cell(tag + std::to_string(k), rng_()));
        }
        if (out.size() > 1 && chance(0.3)) std::swap(out[0], out[out.size() - 1]);  // reordered
        return out;
    }

    std::mt19937 rng_;
};

// One random merge's steps up to the kept cells, with every lookup of the kept comp_names
// checked against a rebuild; the name maps made where the steps start, or `later`, where they
// are first needed. The merged cells' text, or the AssertionError of both branches adding one
// id (nullopt).
std::optional<std::string> merge_checked(unsigned seed, bool later) {
    RandomTriple t(seed);
    t.make();
    MergeState state;
    state.current = t.current_nb;
    state.base = t.base_nb;
    state.incoming = t.incoming_nb;
    state.current_cells = build_cell_map(state.current, MergeCell::CURRENT);
    state.merged_cells = build_cell_map(state.current, MergeCell::CURRENT);
    state.base_cells = build_cell_map(state.base, MergeCell::BASE);
    state.incoming_cells = build_cell_map(state.incoming, MergeCell::INCOMING);
    state.names_are_texts = later;
    std::vector<std::string> known;
    for (const auto& [id, view] : state.merged_cells) known.push_back(id);
    state.new_id = t.ids(known);
    state.current_label = "nb-current";
    state.incoming_label = "nb-incoming";
    state.check_comp_names = true;
    try {
        merge_removed_cells(state);
        if (!later) rebuild_comp_names(state);
        merge_added_cells(state);
        merge_kept_cells(state);
    } catch (const AssertionError& e) {
        // Both branches adding one id is the merge's own assertion; any other is the check's.
        EXPECT_NE(std::string(e.what()).find("added on both branches"), std::string::npos) << "seed " << seed << ": " << e.what();
        return std::nullopt;
    }
    std::string cells;
    for (const auto& [id, view] : state.merged_cells) cells += id + " " + json::to_text(view.data()) + "\n";
    return cells;
}

TEST(CompNamesKeptUpToDate, AgreeWithARebuildAtEveryLookupOfRandomMerges) {
    int merged = 0;
    for (unsigned seed = 1; seed <= 400; ++seed) {
        const std::optional<std::string> made_first = merge_checked(seed, false);
        // Made where first needed, the maps give the same merge.
        EXPECT_EQ(merge_checked(seed, true), made_first) << "seed " << seed;
        merged += made_first ? 1 : 0;
    }
    EXPECT_GT(merged, 300);
}

// A name that is no text fails where the names are first read, before the kept cells' source
// merges: not at the source line that is no text either, which a later step meets.
TEST(CompNamesKeptUpToDate, ANameThatIsNoTextFailsBeforeTheKeptCellsAreMerged) {
    const Value base = notebook({C("a").name("A"), C("b").name("B").src({"x\n"})});
    Value current = notebook({C("a").name("A"), C("b").name("B").src({"y\n"})});
    const Value incoming = notebook({C("a").name("A"), C("b").name("B").top("source", json::parse(R"(["z\n", 1])"))});
    cells_of(current).as_array()[0].as_object().at("metadata").as_object().at("canvas").as_object().set("name", 7);
    try {
        merge_documents(base, current, incoming, "nb.ipynb");
        ADD_FAILURE() << "merged";
    } catch (const TypeError& e) {
        EXPECT_NE(std::string(e.what()).find("name"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace olvex::test
