// The merge of the notebook's pipeline parameters, through whole merges: each row gives the
// three parameter arrays and the array the written notebook must hold, compared as text so
// that order and member values both count.
#include <gtest/gtest.h>

#include "notebook_builder.hpp"
#include "olvex/errors.hpp"

namespace olvex::test {
namespace {

// The arrays are kept as JSON text. The expected one is compared with the writer's output
// character by character, so it must use the writer's spacing (", " and ": ") and the right member
// order.
struct ParameterCase {
    const char* what;
    const char* base;
    const char* current;
    const char* incoming;
    const char* expected;
};

void PrintTo(const ParameterCase& c, std::ostream* os) { *os << c.what; }

class ParameterMerge : public testing::TestWithParam<ParameterCase> {};

TEST_P(ParameterMerge, WritesTheExpectedParameters) {
    const ParameterCase& c = GetParam();
    MergeRun run;
    // The notebooks have no cells, so a row can differ in its parameters alone. run() returns the
    // document parsed back from the current file, so the check covers what was written, and merged
    // must stay alive while parameters_of refers into it.
    const Value merged = run.run(notebook({}, c.base), notebook({}, c.current), notebook({}, c.incoming));
    EXPECT_EQ(json::to_text(parameters_of(merged)), c.expected) << c.what;
}

// Adjacent literals join, so P("a", "1") becomes {"name": "a", "value": "1"}. Both arguments must
// be string literals, and the values are JSON texts, not numbers.
#define P(name, value) R"({"name": ")" name R"(", "value": ")" value R"("})"

// A conflicting parameter leaves its place and returns at the end, with "<<< " before the name for
// current and ">>> " for incoming: lr at 2 and 3 ends up after z as "<<< lr" and ">>> lr". If "<<<
// a" already exists, its value x is overwritten with 2 where it stands, and ">>> a" is appended.
// With a duplicate, a=1, z=0, a=9 reads as a=9, z=0. The names 7 and 7.0 match and count as
// unchanged, so current's 7 is written.
INSTANTIATE_TEST_SUITE_P(Cases, ParameterMerge, testing::Values(
    ParameterCase{"no branch changed it: kept in place",
                  "[" P("a", "1") ", " P("b", "1") "]", "[" P("a", "1") ", " P("b", "1") "]", "[" P("a", "1") ", " P("b", "1") "]",
                  "[" P("a", "1") ", " P("b", "1") "]"},
    ParameterCase{"only incoming changed it: incoming object at the current place",
                  "[" P("a", "1") ", " P("b", "1") "]", "[" P("a", "1") ", " P("b", "1") "]", "[" P("b", "1") ", " P("a", "2") "]",
                  "[" P("a", "2") ", " P("b", "1") "]"},
    ParameterCase{"only current changed it: current kept",
                  "[" P("a", "1") "]", "[" P("a", "2") "]", "[" P("a", "1") "]",
                  "[" P("a", "2") "]"},
    ParameterCase{"both made the same change: kept once, unmarked",
                  "[" P("a", "1") "]", "[" P("a", "2") "]", "[" P("a", "2") "]",
                  "[" P("a", "2") "]"},
    ParameterCase{"both changed it differently: both at the end, current first",
                  "[" P("lr", "1") ", " P("z", "0") "]", "[" P("lr", "2") ", " P("z", "0") "]", "[" P("lr", "3") ", " P("z", "0") "]",
                  "[" P("z", "0") ", " P("<<< lr", "2") ", " P(">>> lr", "3") "]"},
    ParameterCase{"current changed it, incoming removed it: moves to the end marked",
                  "[" P("a", "1") ", " P("z", "0") "]", "[" P("a", "2") ", " P("z", "0") "]", "[" P("z", "0") "]",
                  "[" P("z", "0") ", " P("<<< a", "2") "]"},
    ParameterCase{"current removed it, incoming changed it: back at the end marked",
                  "[" P("a", "1") ", " P("z", "0") "]", "[" P("z", "0") "]", "[" P("a", "2") ", " P("z", "0") "]",
                  "[" P("z", "0") ", " P(">>> a", "2") "]"},
    ParameterCase{"current removed it, incoming left it: stays removed",
                  "[" P("a", "1") ", " P("z", "0") "]", "[" P("z", "0") "]", "[" P("a", "1") ", " P("z", "0") "]",
                  "[" P("z", "0") "]"},
    ParameterCase{"incoming removed it, current left it: removed",
                  "[" P("a", "1") ", " P("z", "0") "]", "[" P("a", "1") ", " P("z", "0") "]", "[" P("z", "0") "]",
                  "[" P("z", "0") "]"},
    ParameterCase{"incoming added a new one: appended",
                  "[" P("z", "0") "]", "[" P("z", "0") "]", "[" P("n", "5") ", " P("z", "0") "]",
                  "[" P("z", "0") ", " P("n", "5") "]"},
    ParameterCase{"both added one name differently: current then incoming, marked, at the end",
                  "[" P("z", "0") "]", "[" P("n", "1") ", " P("z", "0") "]", "[" P("n", "2") ", " P("z", "0") "]",
                  "[" P("z", "0") ", " P("<<< n", "1") ", " P(">>> n", "2") "]"},
    ParameterCase{"both added one name equally: current stays in place",
                  "[" P("z", "0") "]", "[" P("n", "1") ", " P("z", "0") "]", "[" P("z", "0") ", " P("n", "1") "]",
                  "[" P("n", "1") ", " P("z", "0") "]"},
    ParameterCase{"member order alone is no change",
                  R"([{"name": "a", "type": "int", "value": "1"}])", R"([{"name": "a", "type": "int", "value": "1"}])",
                  R"([{"value": "1", "type": "int", "name": "a"}])",
                  R"([{"name": "a", "type": "int", "value": "1"}])"},
    ParameterCase{"a name listed twice: the later object at the earlier place",
                  "[" P("a", "1") ", " P("z", "0") "]", "[" P("a", "1") ", " P("z", "0") ", " P("a", "9") "]",
                  "[" P("a", "1") ", " P("z", "0") "]",
                  "[" P("a", "9") ", " P("z", "0") "]"},
    ParameterCase{"a marked name that is already a key replaces that entry in place",
                  "[" P("a", "1") ", " P("<<< a", "x") "]", "[" P("a", "2") ", " P("<<< a", "x") "]", "[" P("a", "3") ", " P("<<< a", "x") "]",
                  "[" P("<<< a", "2") ", " P(">>> a", "3") "]"},
    ParameterCase{"a name that is not a text passes when no conflict touches it",
                  R"([{"name": 7, "value": "1"}])", R"([{"name": 7, "value": "1"}])", R"([{"name": 7.0, "value": "1"}])",
                  R"([{"name": 7, "value": "1"}])"}));

#undef P

// The values 1, 2 and 3 differ between the versions, so the merge has to put a mark before the
// name, which fails for the number 7. The last row above has the same name without a conflict and
// passes.
TEST(ParameterMergeFailure, MarkingANameThatIsNoTextIsATypeError) {
    MergeRun run;
    try {
        run.run(notebook({}, R"([{"name": 7, "value": "1"}])"), notebook({}, R"([{"name": 7, "value": "2"}])"),
                notebook({}, R"([{"name": 7, "value": "3"}])"));
        // Reached when the merge throws nothing. An exception of another type is not caught by the
        // handler below and fails the test as well.
        FAIL() << "the merge succeeded";
    } catch (const TypeError& e) {
        EXPECT_EQ(e.argument(), "name");
    }
}

TEST(ParameterMergeFailure, MissingParametersFailAfterTheCellsAndLeaveTheFile) {
    MergeRun run;
    Value incoming = notebook({C("c1")});
    incoming.as_object().at("metadata").as_object().at("canvas").as_object().erase("parameters");
    write_text(run.dir.file("base.ipynb"), json::to_text(notebook({C("c1")})));
    // This file is written by hand instead of through MergeRun::run(). merge_files writes
    // json::to_text() output, which ends without a line feed, so the "\n" at the end would vanish
    // if the file were rewritten with equal content.
    write_text(run.current_path, "{\"cells\": [], \"metadata\": {\"canvas\": {\"parameters\": []}}}\n");
    write_text(run.dir.file("incoming.ipynb"), json::to_text(incoming));
    try {
        merge_files(run.dir.file("base.ipynb"), run.current_path, run.dir.file("incoming.ipynb"), "nb");
        FAIL() << "the merge succeeded";
    } catch (const KeyError& e) {
        EXPECT_EQ(e.key(), "parameters");
    }
    // merge_files writes to the path it reads current from, so a write before the failure would
    // show here.
    EXPECT_EQ(read_text(run.current_path), "{\"cells\": [], \"metadata\": {\"canvas\": {\"parameters\": []}}}\n");
}

}  // namespace
}  // namespace olvex::test
