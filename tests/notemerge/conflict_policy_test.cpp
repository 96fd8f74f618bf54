// The conflict policy: every kind of conflict decided for the current and for the incoming
// side gives that side's version, listed as decided, with every parent link leading to a cell
// of the result; per-name decisions decide only the conflicts they name.
#include <gtest/gtest.h>

#include <set>

#include "notebook_builder.hpp"

namespace olvex::test {
namespace {

struct Fixture {
    std::vector<C> base, current, incoming;
    std::string base_parameters = "[]", current_parameters = "[]", incoming_parameters = "[]";
};

struct Row {
    const char* what;
    Fixture fixture;
    Side side;
    std::vector<C> cells;
    std::string parameters = "[]";
};

void PrintTo(const Row& r, std::ostream* os) { *os << r.what << (r.side == Side::Current ? " / current" : " / incoming"); }

// The cells as the written notebook holds them: every named cell has a "parents" list.
Value expected_cells(const std::vector<C>& cells) {
    Value out = Value::array();
    for (C c : cells) {
        const Value cell = c.json();
        const json::Object& canvas = cell.as_object().at("metadata").as_object().at("canvas").as_object();
        const Value* name = canvas.find("name");
        if (name != nullptr && !name->as_string().empty() && !canvas.contains("parents")) c.parents("[]");
        out.as_array().push_back(c.json());
    }
    return out;
}

MergeResult merge(const Fixture& f, const ConflictPolicy& policy) {
    return merge_documents(notebook(f.base, f.base_parameters), notebook(f.current, f.current_parameters),
                           notebook(f.incoming, f.incoming_parameters), "nb.ipynb",
                           MergeOptions{.new_id = counting_ids(), .policy = policy});
}

// Every parent link of every cell leads to a cell of the result.
void expect_no_dangling_links(const Value& merged) {
    std::set<std::string, std::less<>> ids;
    for (const Value& cell : cells_of(merged).as_array()) {
        ids.insert(std::string(cell.as_object().at("metadata").as_object().at("canvas").as_object().at("id").as_string()));
    }
    for (const Value& cell : cells_of(merged).as_array()) {
        const Value* parents = cell.as_object().at("metadata").as_object().at("canvas").as_object().find("parents");
        if (parents == nullptr) continue;
        for (const Value& p : parents->as_array()) {
            EXPECT_EQ(ids.count(std::string(p.as_object().at("id").as_string())), 1u) << "dangling link in " << json::to_text(cell);
        }
    }
}

class Decided : public testing::TestWithParam<Row> {};

TEST_P(Decided, GivesThatSidesVersion) {
    const Row& r = GetParam();
    const MergeResult result = merge(r.fixture, ConflictPolicy{
        .others = r.side == Side::Current ? Policy::TakeCurrent : Policy::TakeIncoming});
    EXPECT_TRUE(cells_of(result.merged) == expected_cells(r.cells))
        << "\n  got:      " << json::to_text(cells_of(result.merged))
        << "\n  expected: " << json::to_text(expected_cells(r.cells));
    EXPECT_EQ(json::to_text(parameters_of(result.merged)), json::to_text(json::parse(r.parameters)));
    expect_no_dangling_links(result.merged);
    ASSERT_FALSE(result.conflicts.empty());
    for (const Conflict& c : result.conflicts) {
        EXPECT_TRUE(c.decided) << c.cell_id << " " << c.name;
        EXPECT_FALSE(c.marked);
        EXPECT_EQ(c.side, r.side);
    }
    EXPECT_FALSE(result.has_conflicts());
    // The notebook carries no mark and no conflict region.
    const std::string text = json::to_text(result.merged);
    for (const char* mark : {"<<< ", ">>> ", "<<<<<<<", ">>>>>>>"}) EXPECT_EQ(text.find(mark), std::string::npos) << text;
}

std::vector<std::string> lines(std::initializer_list<const char*> numbers) {
    std::vector<std::string> out;
    for (const char* n : numbers) out.push_back(std::string(n) + "\n");
    return out;
}

const char* kChild = R"([{"id": "c1"}])";

// Both edited line 2; only the current branch line 8, only the incoming branch line 5.
const Fixture kSourceRegion{
    {C("c1").name("A").src(lines({"1", "2", "3", "4", "5", "6", "7", "8", "9"})), C("c2").name("B").parents(kChild)},
    {C("c1").name("A").src(lines({"1", "2c", "3", "4", "5", "6", "7", "8c", "9"})), C("c2").name("B").parents(kChild)},
    {C("c1").name("A").src(lines({"1", "2i", "3", "4", "5i", "6", "7", "8", "9"})), C("c2").name("B").parents(kChild)}};
// The incoming branch renamed train to tr, the current branch edited its source.
const Fixture kBothNamedSplit{
    {C("c1").name("train").src({"s\n"}), C("c2").name("eval").parents(kChild)},
    {C("c1").name("train").src({"s2\n"}), C("c2").name("eval").parents(kChild)},
    {C("c1").name("tr").src({"s\n"}), C("c2").name("eval").parents(kChild)}};
// The current branch named the cell, the incoming branch edited its source.
const Fixture kOneNamedSplit{
    {C("c1").src({"s\n"}), C("c2").name("eval").parents(kChild)},
    {C("c1").name("load").src({"s\n"}), C("c2").name("eval").parents(kChild)},
    {C("c1").src({"s3\n"}), C("c2").name("eval").parents(kChild)}};
// Both branches added a cell "load", each with a child of its own.
const Fixture kAddedClash{
    {C("c1").name("prep")},
    {C("c1").name("prep"), C("c2").name("load").parents(kChild), C("c3").name("train").parents(R"([{"id": "c2"}])")},
    {C("c1").name("prep"), C("n1").name("load").parents(kChild), C("n2").name("plot").parents(R"([{"id": "n1"}])")}};
// The current branch renamed X to B, the incoming branch renamed A to B.
const Fixture kTakenClash{
    {C("c1").name("A"), C("c2").name("X"), C("c3").name("child").parents(R"([{"id": "c1"}, {"id": "c2"}])")},
    {C("c1").name("A"), C("c2").name("B"), C("c3").name("child").parents(R"([{"id": "c1"}, {"id": "c2"}])")},
    {C("c1").name("B"), C("c2").name("X"), C("c3").name("child").parents(R"([{"id": "c1"}, {"id": "c2"}])")}};
// The current branch removed B, the incoming branch edited it.
const Fixture kRemovedHere{
    {C("c1").name("A"), C("c2").name("B").src({"s\n"}).parents(kChild), C("c3").name("C").parents(R"([{"id": "c2"}])")},
    {C("c1").name("A"), C("c3").name("C").parents(R"([{"id": "c2"}])")},
    {C("c1").name("A"), C("c2").name("B").src({"s2\n"}).parents(kChild), C("c3").name("C").parents(R"([{"id": "c2"}])")}};
// The current branch edited B, the incoming branch removed it.
const Fixture kRemovedThere{
    {C("c1").name("A"), C("c2").name("B").src({"s\n"}).parents(kChild), C("c3").name("C").parents(R"([{"id": "c2"}])")},
    {C("c1").name("A"), C("c2").name("B").src({"s2\n"}).parents(kChild), C("c3").name("C").parents(R"([{"id": "c2"}])")},
    {C("c1").name("A"), C("c3").name("C").parents(R"([{"id": "c2"}])")}};
// a changed on both sides, b changed here and removed there, c removed here and changed
// there, d added on both sides.
const Fixture kParameters{
    {C("c1")}, {C("c1")}, {C("c1")},
    R"([{"name": "a", "v": 1}, {"name": "b", "v": 1}, {"name": "c", "v": 1}])",
    R"([{"name": "a", "v": 2}, {"name": "b", "v": 2}, {"name": "d", "v": 1}])",
    R"([{"name": "a", "v": 3}, {"name": "c", "v": 2}, {"name": "d", "v": 2}])"};

INSTANTIATE_TEST_SUITE_P(EachKind, Decided, testing::Values(
    Row{"source region", kSourceRegion, Side::Current,
        {C("c1").name("A").src(lines({"1", "2c", "3", "4", "5i", "6", "7", "8c", "9"})), C("c2").name("B").parents(kChild)}},
    Row{"source region", kSourceRegion, Side::Incoming,
        {C("c1").name("A").src(lines({"1", "2i", "3", "4", "5i", "6", "7", "8c", "9"})), C("c2").name("B").parents(kChild)}},
    Row{"both-named split-off", kBothNamedSplit, Side::Current,
        {C("c1").name("train").src({"s2\n"}), C("c2").name("eval").parents(kChild)}},
    Row{"both-named split-off", kBothNamedSplit, Side::Incoming,
        {C("c1").name("tr").src({"s\n"}), C("c2").name("eval").parents(kChild)}},
    Row{"one-named split-off", kOneNamedSplit, Side::Current,
        {C("c1").name("load").src({"s\n"}), C("c2").name("eval").parents(kChild)}},
    // The unnamed cell is no link target of a named one: the parent clean-up drops the link.
    Row{"one-named split-off", kOneNamedSplit, Side::Incoming,
        {C("c1").src({"s3\n"}), C("c2").name("eval")}},
    Row{"name clash of added cells", kAddedClash, Side::Current,
        {C("c1").name("prep"), C("c2").name("load").parents(kChild), C("c3").name("train").parents(R"([{"id": "c2"}])"),
         C("n2").name("plot").parents(R"([{"id": "c2"}])")}},
    Row{"name clash of added cells", kAddedClash, Side::Incoming,
        {C("c1").name("prep"), C("c3").name("train").parents(R"([{"id": "n1"}])"), C("n1").name("load").parents(kChild),
         C("n2").name("plot").parents(R"([{"id": "n1"}])")}},
    Row{"name clash of a taken incoming cell", kTakenClash, Side::Current,
        {C("c1").name("A"), C("c2").name("B"), C("c3").name("child").parents(R"([{"id": "c1"}, {"id": "c2"}])")}},
    Row{"name clash of a taken incoming cell", kTakenClash, Side::Incoming,
        {C("c1").name("B"), C("c2").name("X"), C("c3").name("child").parents(R"([{"id": "c1"}, {"id": "c2"}])")}},
    Row{"removed here, changed there", kRemovedHere, Side::Current,
        {C("c1").name("A"), C("c3").name("C")}},
    Row{"removed here, changed there", kRemovedHere, Side::Incoming,
        {C("c1").name("A"), C("c3").name("C").parents(R"([{"id": "c2"}])"), C("c2").name("B").src({"s2\n"}).parents(kChild)}},
    Row{"changed here, removed there", kRemovedThere, Side::Current,
        {C("c1").name("A"), C("c2").name("B").src({"s2\n"}).parents(kChild), C("c3").name("C").parents(R"([{"id": "c2"}])")}},
    Row{"changed here, removed there", kRemovedThere, Side::Incoming,
        {C("c1").name("A"), C("c3").name("C")}},
    Row{"parameters changed, removed and added on both sides", kParameters, Side::Current, {C("c1")},
        R"([{"name": "a", "v": 2}, {"name": "b", "v": 2}, {"name": "d", "v": 1}])"},
    Row{"parameters changed, removed and added on both sides", kParameters, Side::Incoming, {C("c1")},
        R"([{"name": "a", "v": 3}, {"name": "d", "v": 2}, {"name": "c", "v": 2}])"}));

// Which conflicts a per-name decision reaches: "A", the cell renamed train -> tr, and the
// parameter a, each in conflict; the rest stays marked.
const Fixture kSeveral{
    {C("c1").name("train").src({"s\n"}), C("c2").name("A").src({"x = 1\n"})},
    {C("c1").name("train").src({"s2\n"}), C("c2").name("A").src({"x = 2\n"})},
    {C("c1").name("tr").src({"s\n"}), C("c2").name("A").src({"x = 3\n"})},
    R"([{"name": "a", "v": 1}])", R"([{"name": "a", "v": 2}])", R"([{"name": "a", "v": 3}])"};

struct Named {
    const char* what;
    ConflictPolicy policy;
    std::vector<std::string> decided;  // "cell or parameter name:side" of the decided conflicts
};

void PrintTo(const Named& n, std::ostream* os) { *os << n.what; }

class PerName : public testing::TestWithParam<Named> {};

TEST_P(PerName, DecidesOnlyWhatItNames) {
    const Named& n = GetParam();
    const MergeResult result = merge(kSeveral, n.policy);
    std::vector<std::string> decided;
    std::size_t marked = 0;
    for (const Conflict& c : result.conflicts) {
        if (c.decided) {
            decided.push_back(c.name + ":" + (c.side == Side::Current ? "current" : "incoming"));
        } else {
            ++marked;
        }
    }
    EXPECT_EQ(decided, n.decided);
    EXPECT_EQ(marked, result.conflicts.size() - n.decided.size());
    EXPECT_EQ(result.has_conflicts(), marked > 0);
    expect_no_dangling_links(result.merged);
}

INSTANTIATE_TEST_SUITE_P(Matching, PerName, testing::Values(
    Named{"by the incoming name of a renamed cell", {.cells = {{"tr", Side::Incoming}}}, {"train:incoming"}},
    Named{"by the current name, given with its conflict mark", {.cells = {{"<<< train", Side::Current}}}, {"train:current"}},
    Named{"by the canvas id", {.cells = {{"c2", Side::Incoming}}}, {"A:incoming"}},
    Named{"the first entry that names it wins", {.cells = {{"train", Side::Current}, {"tr", Side::Incoming}}},
          {"train:current"}},
    Named{"a parameter by its name; cell names do not reach parameters",
          {.cells = {{"a", Side::Current}}, .parameters = {{"a", Side::Incoming}}}, {"a:incoming"}},
    Named{"the rest follows others", {.others = Policy::TakeCurrent, .cells = {{"A", Side::Incoming}}},
          {"train:current", "A:incoming", "a:current"}},
    Named{"a name that nothing bears decides nothing", {.cells = {{"nothing", Side::Current}}}, {}}));

TEST(PerName, TheMarkedRestIsAsWithoutAPolicy) {
    // Deciding the split-off of train leaves the source region of A exactly as a merge
    // without a policy marks it.
    const MergeResult decided = merge(kSeveral, {.cells = {{"train", Side::Current}}});
    const MergeResult marked = merge(kSeveral, {});
    EXPECT_EQ(json::to_text(cells_of(decided.merged).as_array().at(1)),
              json::to_text(cells_of(marked.merged).as_array().at(2)));
}

}  // namespace
}  // namespace olvex::test
