// diff_dicts: a table of document pairs with their exact results (members, statuses and the
// order of removed, added and kept entries), the failures that end a diff, and the
// bookkeeping that the call leaves in its inputs.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "diff_steps.hpp"
#include "olvex/errors.hpp"
#include "olvex/json/reader.hpp"
#include "olvex/json/writer.hpp"
#include "olvex/notediff/diff.hpp"

namespace {

using olvex::diff_dicts;
using olvex::json::parse;
using olvex::json::to_text;
using olvex::json::Value;

// ---- document builders: texts, so that a case reads like the notebooks it compares ----

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// A code cell with a canvas id (given as JSON text), a source and a parents list.
std::string code_j(const std::string& id_json, const std::string& source, const std::string& parents = "[]") {
    // The arguments go in as raw JSON, neither escaped nor checked. So a case can give 1.0 as the
    // id, one text as the source, or a value of the wrong type such as 5. The parents member is
    // written even when the list is empty; a cell without it has to be spelled out in the case.
    return R"({"cell_type": "code", "source": )" + source + R"(, "metadata": {"canvas": {"id": )" + id_json +
           R"(, "parents": )" + parents + "}}}";
}
// Only the id gets quotes here; source and parents are still JSON. An id that holds a quote or a
// backslash would break the text, since quoted adds nothing but the outer quotes.
std::string code(const std::string& id, const std::string& source, const std::string& parents = "[]") {
    return code_j(quoted(id), source, parents);
}
std::string markdown(const std::string& id, const std::string& source) {
    return R"({"cell_type": "markdown", "source": )" + source + R"(, "metadata": {"canvas": {"id": ")" + id + R"("}}})";
}
// Results are compared as text, so id has to stand before name, the order in which the diff writes
// a reduced parent entry.
std::string parent(const std::string& id, const std::string& name) {
    return R"({"id": ")" + id + R"(", "name": ")" + name + R"("})";
}
// Type and value are JSON, so the caller decides between the text "1", the number 1 and null. The
// difference matters: a number as value in both documents ends the diff with a TypeError, while a
// text does not.
std::string param(const std::string& name, const std::string& type_json, const std::string& value_json) {
    return R"({"name": ")" + name + R"(", "type": )" + type_json + R"(, "value": )" + value_json + "}";
}
std::string list(const std::vector<std::string>& items) {
    std::string out = "[";
    // The separator goes in front of each item but the first, so no items give [] and two items
    // give [x, y].
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i];
    return out + "]";
}
// Input documents hold their parameters under "parameters"; the result holds them under
// "parameter", which is why result() below is a builder of its own.
std::string doc(const std::vector<std::string>& cells, const std::vector<std::string>& parameters) {
    return R"({"cells": )" + list(cells) + R"(, "metadata": {"canvas": {"parameters": )" + list(parameters) + "}}}";
}
// There is no metadata member here, which the diff reads as a document without parameters. The
// expected result still has metadata with an empty parameter list.
std::string cells_only(const std::vector<std::string>& cells) { return R"({"cells": )" + list(cells) + "}"; }

// ---- expected result cells, in the member order the diff leaves them ----

std::string removed_j(const std::string& id_json, const std::string& prev_source, const std::string& removed_parents) {
    // The old lines move to prev_source and the old parents to removed_parents, which leaves
    // source and parents empty. There is no added_parents member, as there is no current version
    // to take parents from. The status members come after id and parents because those two were in
    // the canvas before the diff added to it.
    return R"({"cell_type": "code", "source": [], "metadata": {"canvas": {"id": )" + id_json +
           R"(, "parents": [], "diff_status": "removed", "prev_source": )" + prev_source +
           R"(, "removed_parents": )" + removed_parents + "}}}";
}
std::string removed(const std::string& id, const std::string& prev_source, const std::string& removed_parents = "[]") {
    return removed_j(quoted(id), prev_source, removed_parents);
}
// The counterpart of a removed cell: the source stays on top, prev_source is empty, and the
// parents have moved to added_parents. It has no removed_parents member.
std::string added(const std::string& id, const std::string& source, const std::string& added_parents = "[]") {
    return R"({"cell_type": "code", "source": )" + source + R"(, "metadata": {"canvas": {"id": ")" + id +
           R"(", "parents": [], "diff_status": "added", "prev_source": [], "added_parents": )" + added_parents + "}}}";
}
// A cell found in both documents carries all three parent lists. With p1, p2, p4 before and p3,
// p4, p1 now, parents holds p4 and p1 in current order with their current names, added_parents
// holds p3, and removed_parents holds p2.
std::string both_j(const std::string& id_json, const std::string& status, const std::string& source,
                   const std::string& prev_source, const std::string& parents = "[]",
                   const std::string& added_parents = "[]", const std::string& removed_parents = "[]") {
    return R"({"cell_type": "code", "source": )" + source + R"(, "metadata": {"canvas": {"id": )" + id_json +
           R"(, "parents": )" + parents + R"(, "diff_status": ")" + status + R"(", "prev_source": )" + prev_source +
           R"(, "added_parents": )" + added_parents + R"(, "removed_parents": )" + removed_parents + "}}}";
}
std::string both(const std::string& id, const std::string& status, const std::string& source,
                 const std::string& prev_source, const std::string& parents = "[]",
                 const std::string& added_parents = "[]", const std::string& removed_parents = "[]") {
    return both_j(quoted(id), status, source, prev_source, parents, added_parents, removed_parents);
}
// Every result has both cells and the parameter list, even when they are empty, so a case without
// parameters can leave out the second argument.
std::string result(const std::vector<std::string>& cells, const std::vector<std::string>& parameters = {}) {
    return R"({"cells": )" + list(cells) + R"(, "metadata": {"canvas": {"parameter": )" + list(parameters) + "}}}";
}

// The documents are kept as text and parsed anew in each test. The diff writes into its inputs, so
// parsed values shared between tests would carry the marks of an earlier diff.
struct Case {
    const char* name;
    std::string prev, current, expected;
};

// The three sources differ from one another, so any two of them count as modified. The \n is a
// JSON escape inside a raw string and becomes a line feed only when the text is parsed.
const std::string kA = R"(["a = 1\n", "show a"])";
const std::string kB = R"(["b = 2\n"])";
const std::string kC = R"(["c = 3\n"])";

// The table is built at static initialization in order of definition, so kA, kB and kC have to
// stay above it. The two result lists are ordered differently: cells come as removed, added, kept,
// but parameters as removed, kept, added. With previous cells r1, k1, r2, k2 and current cells a1,
// k2, a2, k1 the result is r1, r2, a1, a2, k2, k1. Where an id or name is equal but written
// differently, as 1 and 1.0, the current form is the one that shows.
const std::vector<Case> kCases = {
    {"empty documents", "{}", "{}", R"({"cells": [], "metadata": {"canvas": {"parameter": []}}})"},
    {"empty lists", doc({}, {}), doc({}, {}), result({})},
    {"identical documents: unchanged, parents reduced to id and name, once each",
     doc({code("a", kA), code("b", kB, R"([{"id": "a", "name": "x", "color": "red"}, {"id": "a", "name": "load"}])")},
         {param("lr", R"("float")", R"("0.1")")}),
     doc({code("a", kA), code("b", kB, R"([{"id": "a", "name": "x", "color": "red"}, {"id": "a", "name": "load"}])")},
         {param("lr", R"("float")", R"("0.1")")}),
     result({both("a", "unchanged", kA, kA), both("b", "unchanged", kB, kB, list({parent("a", "load")}))},
            {R"({"name": "lr", "type": "float", "value": "0.1", "diff_status": "unchanged"})"})},
    {"removed, then added, then kept; removed in prev order, the rest in current order",
     cells_only({code("r1", kA), code("k1", kA), code("r2", kB), code("k2", kB)}),
     cells_only({code("a1", kC), code("k2", kC), code("a2", kA), code("k1", kA)}),
     result({removed("r1", kA), removed("r2", kB), added("a1", kC), added("a2", kA),
             both("k2", "modified", kC, kB), both("k1", "unchanged", kA, kA)})},
    {"prev without cells: every current cell added, parents moved to added_parents",
     "{}", cells_only({code("a", kA), code("b", kB, list({parent("a", "x")}))}),
     result({added("a", kA), added("b", kB, list({parent("a", "x")}))})},
    {"current without cells: removed cells keep source and parent entries as stored",
     cells_only({code("a", kA, R"([{"id": "p", "name": "x", "extra": 1}])")}), "{}",
     result({removed("a", kA, R"([{"id": "p", "name": "x", "extra": 1}])")})},
    {"a cell moved to another position stays one unchanged cell",
     cells_only({code("a", kA), code("b", kB)}), cells_only({code("b", kB), code("a", kA)}),
     result({both("b", "unchanged", kB, kB), both("a", "unchanged", kA, kA)})},
    {"duplicate ids: the later cell counts, at the earlier position",
     cells_only({code("a", kA), code("b", kB)}), cells_only({code("a", kC), code("b", kB), code("a", kA)}),
     result({both("a", "unchanged", kA, kA), both("b", "unchanged", kB, kB)})},
    {"markdown cells are ignored and need no canvas",
     cells_only({code("a", kA), markdown("m", kB)}),
     cells_only({R"({"cell_type": "markdown", "source": []})", code("a", kA), R"({"cell_type": "raw"})"}),
     result({both("a", "unchanged", kA, kA)})},
    {"a code cell turned markdown is removed; the opposite is added",
     cells_only({code("a", kA), markdown("b", kB)}), cells_only({markdown("a", kA), code("b", kB)}),
     result({removed("a", kA), added("b", kB)})},
    {"a changed canvas id is one removed and one added cell",
     cells_only({code("old", kA)}), cells_only({code("new", kA)}),
     result({removed("old", kA), added("new", kA)})},
    {"ids compare as JSON values: 1 and 1.0 are one cell, \"1\" another",
     cells_only({code_j("1", kA), code_j("\"1\"", kB)}), cells_only({code_j("1.0", kA)}),
     result({removed_j("\"1\"", kB, "[]"), both_j("1.0", "unchanged", kA, kA)})},
    {"source: a line feed added at the end is a modification; empty on both sides is not",
     cells_only({code("a", R"(["x = 1"])"), code("e", "[]"), code("s", R"(["x\n", "y"])")}),
     cells_only({code("a", R"(["x = 1\n"])"), code("e", "[]"), code("s", R"(["x\n"])")}),
     result({both("a", "modified", R"(["x = 1\n"])", R"(["x = 1"])"), both("e", "unchanged", "[]", "[]"),
             both("s", "modified", R"(["x\n"])", R"(["x\n", "y"])")})},
    {"source given as one text reads as its lines",
     cells_only({code("a", R"("x\ny")")}), cells_only({code("a", R"(["x\n", "y"])")}),
     result({both("a", "unchanged", R"(["x\n", "y"])", R"(["x\n", "y"])")})},
    {"parents added, removed and renamed: only the source decides the status",
     cells_only({code("a", kA, list({parent("p1", "x"), parent("p2", "y"), parent("p4", "w")}))}),
     cells_only({code("a", kA, list({parent("p3", "z"), parent("p4", "w"), parent("p1", "x2")}))}),
     result({both("a", "unchanged", kA, kA, list({parent("p4", "w"), parent("p1", "x2")}), list({parent("p3", "z")}),
                  list({parent("p2", "y")}))})},
    {"a cell in both without parents gets empty lists",
     cells_only({R"({"cell_type": "code", "source": [], "metadata": {"canvas": {"id": "a"}}})"}),
     cells_only({R"({"cell_type": "code", "source": [], "metadata": {"canvas": {"id": "a"}}})"}),
     R"({"cells": [{"cell_type": "code", "source": [], "metadata": {"canvas": {"id": "a", "diff_status": "unchanged", "prev_source": [], "added_parents": [], "removed_parents": [], "parents": []}}}], "metadata": {"canvas": {"parameter": []}}})"},
    {"parent entries with only an id (as the merge writes them) take the name of that cell in their own "
     "document, of any cell type, or an empty name",
     cells_only({R"({"cell_type": "code", "source": [], "metadata": {"canvas": {"id": "p1", "name": "load"}}})",
                 R"({"cell_type": "markdown", "metadata": {"canvas": {"id": "m", "name": "notes"}}})",
                 code("a", kA, R"([{"id": "p1"}, {"id": "gone"}, {"id": "m"}])")}),
     cells_only({R"({"cell_type": "code", "source": [], "metadata": {"canvas": {"id": "p1", "name": "load data"}}})",
                 code("a", kA, R"([{"id": "p1"}, {"id": "new"}, {"id": "named", "name": "kept as given"}])")}),
     R"({"cells": [{"cell_type": "code", "source": [], "metadata": {"canvas": {"id": "p1", "name": "load data", "diff_status": "unchanged", "prev_source": [], "added_parents": [], "removed_parents": [], "parents": []}}}, )" +
         both("a", "unchanged", kA, kA, list({parent("p1", "load data")}),
              list({parent("new", ""), parent("named", "kept as given")}), list({parent("gone", ""), parent("m", "notes")})) +
         R"(], "metadata": {"canvas": {"parameter": []}}})"},
    // Long parent lists are searched through an index, big canvases through the object's own:
    // the same result as in small ones.
    [] {
        // Inside this lambda the names added and removed are lists and hide the builder functions
        // of the same name, so the expected cell is written out in full at the end.
        std::vector<std::string> prev_parents, current_parents, kept, added, removed;
        for (int i = 0; i < 25; ++i) prev_parents.push_back(parent("p" + std::to_string(i), "n" + std::to_string(i)));
        // p3 is also in the current list, so it counts as kept and takes its name from there:
        // neither "n3" nor "again" may show up in the result.
        prev_parents.push_back(parent("p3", "again"));  // a repeated id: first position, later name
        // The previous list covers p0 to p24 and this one p10 to p34, so they overlap in p10 to
        // p24. The different name prefixes, n and c, show which document a result entry took its
        // name from.
        for (int i = 10; i < 35; ++i) current_parents.push_back(parent("p" + std::to_string(i), "c" + std::to_string(i)));
        current_parents.push_back(parent("p3", "back"));
        for (int i = 10; i < 25; ++i) kept.push_back(parent("p" + std::to_string(i), "c" + std::to_string(i)));
        for (int i = 25; i < 35; ++i) added.push_back(parent("p" + std::to_string(i), "c" + std::to_string(i)));
        // Kept parents follow the current order, and there p3 comes last, behind p10 to p24. That
        // makes 16 kept entries.
        kept.push_back(parent("p3", "back"));
        for (int i = 0; i < 10; ++i) {
            // p0 to p9 are gone from the current list except p3, which leaves nine removed entries
            // with their previous names.
            if (i != 3) removed.push_back(parent("p" + std::to_string(i), "n" + std::to_string(i)));
        }
        std::string extra;  // canvas members beyond the sixteen searched one by one
        // With id and parents the canvas has 20 members before the diff adds its own four, so
        // lookups of old and new members both run on a big object.
        for (int i = 0; i < 18; ++i) extra += R"(, "x)" + std::to_string(i) + R"(": )" + std::to_string(i);
        // Both documents get the same source and the same extra members, so the status is
        // unchanged and only the parent lists differ.
        auto cell = [&](const std::string& parents) {
            return R"({"cell_type": "code", "source": ["s"], "metadata": {"canvas": {"id": "a")" + extra +
                   R"(, "parents": )" + parents + "}}}";
        };
        // The extra members are expected between id and parents, where the input had them, with
        // the new ones behind. So the case also checks that a big canvas keeps its member order.
        return Case{"long parent lists and big canvases", cells_only({cell(list(prev_parents))}),
                    cells_only({cell(list(current_parents))}),
                    result({R"({"cell_type": "code", "source": ["s"], "metadata": {"canvas": {"id": "a")" + extra +
                            R"(, "parents": )" + list(kept) +
                            R"(, "diff_status": "unchanged", "prev_source": ["s"], "added_parents": )" + list(added) +
                            R"(, "removed_parents": )" + list(removed) + "}}}"})};
    }(),
    {"only cells and parameters reach the result",
     R"({"cells": [], "nbformat": 4, "metadata": {"kernelspec": {}, "canvas": {"parameters": [], "x": 1}}})",
     R"({"nbformat": 4, "metadata": {"canvas": {"parameters": []}}})", result({})},

    // ---- parameters ----
    {"parameters: removed, then present in both, then added",
     doc({}, {param("gone", R"("int")", R"("1")"), param("same", R"("int")", R"("2")"), param("chg", R"("int")", R"("3")")}),
     doc({}, {param("new", R"("str")", R"("a")"), param("chg", R"("float")", R"("3.5")"), param("same", R"("str")", R"("2")")}),
     result({}, {R"({"name": "gone", "type": "int", "value": "1", "diff_status": "removed"})",
                 R"({"name": "chg", "type": "float", "value": "3.5", "diff_status": "modified", "prev_type": "int", "prev_value": "3"})",
                 R"({"name": "same", "type": "str", "value": "2", "diff_status": "unchanged"})",
                 R"({"name": "new", "type": "str", "value": "a", "diff_status": "added"})"})},
    {"values compare as texts: letter case counts",
     doc({}, {param("p", R"("str")", R"("abc")")}), doc({}, {param("p", R"("str")", R"("ABC")")}),
     result({}, {R"({"name": "p", "type": "str", "value": "ABC", "diff_status": "modified", "prev_type": "str", "prev_value": "abc"})"})},
    {"no parameters member in current: every previous parameter removed",
     doc({}, {param("a", R"("int")", R"("1")"), param("b", R"("int")", R"("2")")}), R"({"metadata": {"canvas": {}}})",
     result({}, {R"({"name": "a", "type": "int", "value": "1", "diff_status": "removed"})",
                 R"({"name": "b", "type": "int", "value": "2", "diff_status": "removed"})"})},
    {"no metadata or no canvas is no parameters",
     R"({"metadata": {}})", doc({}, {param("a", R"("int")", R"("1")")}),
     result({}, {R"({"name": "a", "type": "int", "value": "1", "diff_status": "added"})"})},
    {"a current parameter without name hides every current parameter",
     doc({}, {param("a", R"("int")", R"("1")"), param("b", R"("int")", R"("2")")}),
     doc({}, {param("a", R"("int")", R"("9")"), R"({"type": "int", "value": "3"})", param("c", R"("int")", R"("4")")}),
     result({}, {R"({"name": "a", "type": "int", "value": "1", "diff_status": "removed"})",
                 R"({"name": "b", "type": "int", "value": "2", "diff_status": "removed"})"})},
    {"a previous parameter without name hides every previous parameter",
     doc({}, {param("a", R"("int")", R"("1")"), R"({"value": 1})"}), doc({}, {param("a", R"("int")", R"("1")")}),
     result({}, {R"({"name": "a", "type": "int", "value": "1", "diff_status": "added"})"})},
    {"a number value is fine in one document only",
     doc({}, {param("n", R"("int")", "1")}), doc({}, {param("m", R"("int")", "2.5")}),
     result({}, {R"({"name": "n", "type": "int", "value": 1, "diff_status": "removed"})",
                 R"({"name": "m", "type": "int", "value": 2.5, "diff_status": "added"})"})},
    {"members of removed and added parameters are not read",
     doc({}, {R"({"name": "n"})"}), doc({}, {R"({"name": "m", "value": [1]})"}),
     result({}, {R"({"name": "n", "diff_status": "removed"})", R"({"name": "m", "value": [1], "diff_status": "added"})"})},
    {"null values on both sides are equal",
     doc({}, {param("p", "null", "null")}), doc({}, {param("p", R"("str")", "null")}),
     result({}, {R"({"name": "p", "type": "str", "value": null, "diff_status": "unchanged"})"})},
    {"a previous text against a current null is recorded",
     doc({}, {param("p", R"("str")", R"("x")")}), doc({}, {param("p", "null", "null")}),
     result({}, {R"({"name": "p", "type": null, "value": null, "diff_status": "modified", "prev_type": "str", "prev_value": "x"})"})},
    {"a name listed twice: the later entry counts",
     doc({}, {param("p", R"("int")", R"("1")")}),
     doc({}, {param("p", R"("int")", R"("2")"), param("q", R"("int")", R"("5")"), param("p", R"("int")", R"("1")")}),
     result({}, {R"({"name": "p", "type": "int", "value": "1", "diff_status": "unchanged"})",
                 R"({"name": "q", "type": "int", "value": "5", "diff_status": "added"})"})},
    {"names compare as JSON values",
     doc({}, {R"({"name": 1, "value": "a"})", R"({"name": null, "value": "b"})"}),
     doc({}, {R"({"name": 1.0, "value": "a"})", R"({"name": "1", "value": "c"})"}),
     result({}, {R"({"name": null, "value": "b", "diff_status": "removed"})",
                 R"({"name": 1.0, "value": "a", "diff_status": "unchanged"})",
                 R"({"name": "1", "value": "c", "diff_status": "added"})"})},
};

// GoogleTest finds this function by the argument's type and uses it to print the parameter of a
// test. Without it, the report would show the bytes of the struct in place of the case name.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class DiffTable : public testing::TestWithParam<Case> {};

TEST_P(DiffTable, GivesTheExpectedResult) {
    const Case& c = GetParam();
    // The expected text is parsed and written again, so its spacing does not count, while the
    // order of members and entries does.
    EXPECT_EQ(to_text(diff_dicts(parse(c.prev), parse(c.current))), to_text(parse(c.expected))) << c.name;
}

// Test names may hold only letters, digits and underscores, so the index stands in for the
// descriptive name. It counts from zero: case0 is "empty documents". A row put in the middle of
// the table renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Documents, DiffTable, testing::ValuesIn(kCases), [](const auto& info) {
    return "case" + std::to_string(info.index);
});

// ---- failures ----

enum class Kind { Type, Key };

// One row is one diff that has to throw. kind tells which of the two error types is due, and names
// is compared with what that error reports about the member or argument at fault.
struct FailureCase {
    const char* name;
    std::string prev, current;
    Kind kind;
    std::string names;  // the argument (TypeError) or key (KeyError); empty: not checked
};

// Most rows pair the document at fault with an empty or matching one, so a single check can fail.
// The value rows mark limits that kCases shows from the other side: a number is refused only when
// the name is in both documents, and a previous null against a current text fails while the
// reverse is recorded as a change. A previous type of null in a modified parameter is reported
// under "value", not "type".
const std::vector<FailureCase> kFailures = {
    {"prev not an object", "[]", "{}", Kind::Type, "prev"},
    {"current not an object", "{}", "null", Kind::Type, "current"},
    {"cells not an array", R"({"cells": {}})", "{}", Kind::Type, "cells"},
    {"cells null", "{}", R"({"cells": null})", Kind::Type, "cells"},
    {"a cell that is not an object", cells_only({"1"}), "{}", Kind::Type, "cell"},
    {"a markdown cell without cell_type", "{}", cells_only({R"({"source": []})"}), Kind::Key, "cell_type"},
    {"a code cell without metadata", cells_only({R"({"cell_type": "code"})"}), "{}", Kind::Key, "metadata"},
    {"a code cell without canvas", "{}", cells_only({R"({"cell_type": "code", "metadata": {}})"}), Kind::Key, "canvas"},
    {"a code cell without id", "{}", cells_only({R"({"cell_type": "code", "metadata": {"canvas": {}}})"}), Kind::Key, "id"},
    {"an array as cell id", "{}", cells_only({code_j("[1]", "[]")}), Kind::Type, "id"},
    {"a parent without id in a kept cell", cells_only({code("a", "[]", R"([{"name": "x"}])")}),
     cells_only({code("a", "[]")}), Kind::Key, "id"},
    {"a number as source of a removed cell", cells_only({code("a", "5")}), "{}", Kind::Type, "source"},
    {"a text as parents of an added cell", "{}", cells_only({code("a", "[]", R"("p")")}), Kind::Type, "parents"},
    {"metadata not an object", R"({"metadata": []})", "{}", Kind::Type, "metadata"},
    {"canvas null", "{}", R"({"metadata": {"canvas": null}})", Kind::Type, "canvas"},
    {"parameters not an array", "{}", R"({"metadata": {"canvas": {"parameters": {}}}})", Kind::Type, "parameters"},
    {"a parameter that is not an object", doc({}, {R"("p")"}), "{}", Kind::Type, "parameter"},
    {"an object as parameter name", doc({}, {R"({"name": {}})"}), "{}", Kind::Type, "name"},
    {"a number value in both documents", doc({}, {param("n", R"("int")", "1")}), doc({}, {param("n", R"("int")", "1")}),
     Kind::Type, "value"},
    {"no value on one side", doc({}, {param("n", R"("int")", R"("1")")}), doc({}, {R"({"name": "n", "type": "int"})"}),
     Kind::Key, "value"},
    {"a previous null value against a current text", doc({}, {param("n", R"("int")", "null")}),
     doc({}, {param("n", R"("int")", R"("1")")}), Kind::Type, "value"},
    {"a modified parameter whose previous type is missing", doc({}, {R"({"name": "n", "value": "1"})"}),
     doc({}, {param("n", R"("int")", R"("2")")}), Kind::Key, "type"},
    {"a modified parameter whose previous type is null", doc({}, {param("n", "null", R"("1")")}),
     doc({}, {param("n", R"("int")", R"("2")")}), Kind::Type, "value"},
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class DiffFailures : public testing::TestWithParam<FailureCase> {};

TEST_P(DiffFailures, EndTheDiffWithTheError) {
    const FailureCase& c = GetParam();
    // Only the two expected error types are caught. Any other exception reaches GoogleTest, which
    // fails the test, so an error of a wrong type cannot pass unnoticed.
    try {
        diff_dicts(parse(c.prev), parse(c.current));
        // Reached only when the diff returns normally. The result itself is dropped, as these rows
        // are about the error alone.
        ADD_FAILURE() << c.name << ": no error";
    } catch (const olvex::TypeError& e) {
        // Both handlers compare the kind, so a KeyError row that ends in a TypeError fails here,
        // with the message of the actual error in the report.
        EXPECT_EQ(c.kind, Kind::Type) << c.name << ": " << e.what();
        if (!c.names.empty()) {
            EXPECT_EQ(e.argument(), c.names) << c.name;
        }
    } catch (const olvex::KeyError& e) {
        EXPECT_EQ(c.kind, Kind::Key) << c.name << ": " << e.what();
        // The key is compared in every case, also when names is empty, so a row of kind Key has to
        // give its key.
        EXPECT_EQ(e.key(), c.names) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Documents, DiffFailures, testing::ValuesIn(kFailures), [](const auto& info) {
    return "case" + std::to_string(info.index);
});

// ---- what the call leaves in its inputs ----

const Value& canvas_of(const Value& cell) { return cell.as_object().at("metadata").as_object().at("canvas"); }

TEST(DiffBookkeeping, InputsCarryWhatTheResultCarries) {
    // The inputs give each status once: "gone" is removed, "new" is added and "k" is modified,
    // while parameter q is removed and p is modified. Being const does not keep prev and current
    // from change: the diff writes into the objects they refer to, and the checks below read those
    // marks.
    const Value prev = parse(doc({code("gone", kA, list({parent("k", "x")})), code("k", kB)},
                                 {param("p", R"("int")", R"("1")"), param("q", R"("int")", R"("1")")}));
    const Value current = parse(doc({code("k", kC), code("new", kA)}, {param("p", R"("int")", R"("2")")}));
    const Value result = diff_dicts(prev, current);

    // These are read after the diff, so they show the inputs as the call left them, not as they
    // were parsed.
    const Value& prev_cells = prev.as_object().at("cells");
    const Value& current_cells = current.as_object().at("cells");
    const Value& out_cells = result.as_object().at("cells");
    // Result cells are new objects whose metadata is the input cell's own.
    const Value& gone_in = prev_cells.as_array()[0];
    const Value& gone_out = out_cells.as_array()[0];
    EXPECT_FALSE(gone_out.same(gone_in));
    // same() asks for the very same object, not an equal one. A later change to the metadata of a
    // result cell is therefore a change to the input cell as well.
    EXPECT_TRUE(gone_out.as_object().at("metadata").same(gone_in.as_object().at("metadata")));
    EXPECT_EQ(to_text(canvas_of(gone_in)),
              R"({"id": "gone", "parents": [], "diff_status": "removed", "prev_source": ["a = 1\n", "show a"], "removed_parents": [{"id": "k", "name": "x"}]})");
    // The top-level "source" of an input cell stays as it was; the removed cell's prev_source is that very array.
    EXPECT_EQ(to_text(gone_in.as_object().at("source")), kA);
    // As the two share one array, the result cell needs a new empty array for its own source:
    // emptying the old one in place would empty prev_source too.
    EXPECT_TRUE(canvas_of(gone_in).as_object().at("prev_source").same(gone_in.as_object().at("source")));
    // Cell k stands first in the current document but last in the result. Its source went from kB
    // to kC, hence modified.
    EXPECT_EQ(canvas_of(current_cells.as_array()[0]).as_object().at("diff_status"), Value("modified"));
    EXPECT_EQ(canvas_of(current_cells.as_array()[1]).as_object().at("diff_status"), Value("added"));
    // The previous version of a kept cell only lent its source.
    EXPECT_EQ(to_text(canvas_of(prev_cells.as_array()[1])), R"({"id": "k", "parents": []})");

    // Result parameters are the input parameter objects themselves.
    const auto& out_parameters = result.as_object().at("metadata").as_object().at("canvas").as_object().at("parameter").as_array();
    const auto& prev_parameters = prev.as_object().at("metadata").as_object().at("canvas").as_object().at("parameters").as_array();
    const auto& current_parameters = current.as_object().at("metadata").as_object().at("canvas").as_object().at("parameters").as_array();
    // An assertion that ends the test, since the lines below index both entries.
    ASSERT_EQ(out_parameters.size(), 2u);
    // In the previous document p stands before q, but removed parameters come ahead of kept ones,
    // so q is first here.
    EXPECT_TRUE(out_parameters[0].same(prev_parameters[1]));   // q, removed
    EXPECT_TRUE(out_parameters[1].same(current_parameters[0])); // p, modified
    // Only a modified parameter gets prev_type and prev_value, and it gets both even though the
    // type is int on either side.
    EXPECT_EQ(to_text(current_parameters[0]),
              R"({"name": "p", "type": "int", "value": "2", "diff_status": "modified", "prev_type": "int", "prev_value": "1"})");
    // The previous version of a kept parameter got its status written on construction.
    EXPECT_EQ(to_text(prev_parameters[0]), R"({"name": "p", "type": "int", "value": "1", "diff_status": "unchanged"})");
}

// The counterpart of the test above: a caller who needs the documents unmarked passes deep copies.
// The input has a removed cell, an added cell and a modified parameter, so the diff has something
// to write in each place.
TEST(DiffBookkeeping, DeepCopiesLeaveTheCallersDocumentsAlone) {
    const std::string prev_text = doc({code("a", kA, list({parent("b", "x")}))}, {param("p", R"("int")", R"("1")")});
    const std::string current_text = doc({code("b", kB)}, {param("p", R"("int")", R"("2")")});
    const Value prev = parse(prev_text), current = parse(current_text);
    diff_dicts(prev.deep_copy(), current.deep_copy());
    // Compared with a fresh parse of the same text, so that differences in spacing between the
    // builders and the writer play no part.
    EXPECT_EQ(to_text(prev), to_text(parse(prev_text)));
    EXPECT_EQ(to_text(current), to_text(parse(current_text)));
}

TEST(DiffBookkeeping, OneDocumentAgainstItself) {
    const Value document = parse(doc({code("a", kA, list({parent("b", "x")})), code("b", kB)}, {param("p", R"("int")", R"("1")")}));
    // The previous and the current version of each cell share one canvas here. Replacing the
    // parents for one side before the other side has been read would lose b or list it as added or
    // removed; the expected result has it as kept.
    const Value diff = diff_dicts(document, document);
    // Both sides are the same objects: what the diff writes must not change what it reads.
    EXPECT_EQ(to_text(diff),
              to_text(parse(result({both("a", "unchanged", kA, kA, list({parent("b", "x")})), both("b", "unchanged", kB, kB)},
                                   {R"({"name": "p", "type": "int", "value": "1", "diff_status": "unchanged"})"}))));
}

TEST(DiffBookkeeping, DeeplyNestedMembersNeitherCrashNorRecurse) {
    constexpr int kDepth = 12000;  // within what reading accepts
    // 12000 opening and 12000 closing brackets: one value nested 12000 levels deep, 24000
    // characters long. Code that calls itself once per level could run out of stack on it.
    const std::string deep = std::string(kDepth, '[') + std::string(kDepth, ']');
    const std::string source = "[" + deep + "]";
    const Value prev = parse(cells_only({code("a", source)}));
    // Cell a has the nest in its source on both sides, so the comparison of lines has to go all
    // the way down. Cell b has it as a parent entry, which passes only because an added cell's
    // parents are moved as stored; in a kept cell each entry would need an id.
    const Value current = parse(cells_only({code("a", source), code("b", "[]", "[" + deep + "]")}));
    const Value diff = diff_dicts(prev, current);
    const auto& cells = diff.as_object().at("cells").as_array();
    ASSERT_EQ(cells.size(), 2u);
    // b is second in the current document but first in the result, as added cells come before kept
    // ones.
    EXPECT_EQ(canvas_of(cells[0]).as_object().at("diff_status"), Value("added"));
    EXPECT_EQ(canvas_of(cells[1]).as_object().at("diff_status"), Value("unchanged"));
    // The result holds the nest three times: in the source and the prev_source of a, and in the
    // added_parents of b. That is at least 72000 characters against a bound of 48000, so a nest
    // that was cut short would show.
    EXPECT_GT(to_text(diff).size(), 4u * kDepth);
}

// ---- the source-change test ----

TEST(CellModified, ComparesLinesExactly) {
    // prev and source are JSON arrays of lines, and modified is the answer expected for the pair.
    struct Row {
        const char* prev;
        const char* source;
        bool modified;
    };
    // Lines compare exactly and by count: no lines and one empty line differ, and so do \r\n and
    // \n, or A and a. The temporary vector lives until the loop ends, so the reference to each row
    // stays valid.
    for (const Row& row : std::vector<Row>{{"[]", "[]", false},
                                           {R"(["a\n", "b"])", R"(["a\n", "b"])", false},
                                           {R"(["a"])", R"(["a\n"])", true},
                                           {R"(["a\n", "b"])", R"(["a\n"])", true},
                                           {"[]", R"([""])", true},
                                           {R"(["a\r\n"])", R"(["a\n"])", true},
                                           {R"(["A"])", R"(["a"])", true}}) {
        // The canvas is there but empty: this comparison needs no id, parents or status, only the
        // two sources.
        olvex::DiffCell cell(parse(std::string(R"({"source": )") + row.source + R"(, "metadata": {"canvas": {}}})"));
        // This has to come before the check, which takes nothing but the cell and so finds the
        // previous lines in it.
        cell.set_prev_source(parse(row.prev));
        EXPECT_EQ(olvex::_cell_modified(cell), row.modified) << row.prev << " -> " << row.source;
    }
}

}  // namespace
