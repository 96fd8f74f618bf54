// olvexdiff on inputs it must refuse: exit status 1, one line on standard error naming the
// problem and the file, nothing on standard output. And the one usage error of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "merge_run.hpp"
#include "olvex/json/reader.hpp"
#include "olvex/json/writer.hpp"

namespace olvex::testing {
namespace {

using json::Value;

// The parameterised test writes three valid notebooks into a fresh workspace, lets the case spoil
// one of them, runs olvexdiff as a separate process and checks its exit status and both output
// streams. The cases go from files that cannot be read, through text that is not valid JSON, to
// valid JSON of the wrong shape. The tests after it cover standard input, awkward file names and
// an output that cannot be written.
std::string olvexdiff_path() { return build_path("scripts/olvexdiff"); }

struct BadDiffInput {
    // Also becomes the suffix of the test's name, so it must be unique and made of letters and
    // digits.
    const char* name;
    std::function<void(Workspace&)> arrange;  // bends base.ipynb (PREV) and current.ipynb (CURRENT)
    // Each part must occur somewhere in the error text, after expand has filled in placeholders
    // such as {base}.
    std::vector<std::string> message;
};

// Without this, GoogleTest would print the struct as raw bytes in its messages.
void PrintTo(const BadDiffInput& c, std::ostream* os) { *os << c.name; }

void write_prev(Workspace& ws, const std::string& bytes) { write_bytes(ws.base_path(), bytes); }

// The diff compares parameter values as texts (or null): the sample's numbers become texts.
void write_for_diff(Workspace& ws) {
    // The const does not protect the documents: set reaches through to the stored value. A number
    // 1 becomes the text "1", and this must happen before the files are written.
    for (const Value* d : {&ws.current, &ws.base, &ws.incoming}) {
        for (const Value& p : parameters_of(*d)) p.as_object().set("value", Value(json::to_text(p.as_object().at("value"))));
    }
    ws.write();
}

const BadDiffInput kDiffCases[] = {
    {"MissingFile", [](Workspace& ws) { ::unlink(ws.base_path().c_str()); }, {"{base}", "No such file or directory"}},
    {"Directory",
     [](Workspace& ws) {
         ::unlink(ws.current_path().c_str());
         ::mkdir(ws.current_path().c_str(), 0755);
     },
     {"{current}", "Is a directory"}},
    {"InvalidUtf8", [](Workspace& ws) { write_prev(ws, "{\"x\": \"\xff\"}"); }, {"{base}", "not UTF-8"}},
    {"ByteOrderMark", [](Workspace& ws) { write_prev(ws, "\xef\xbb\xbf{}"); }, {"{base}", "byte-order mark"}},
    {"InvalidJson", [](Workspace& ws) { write_prev(ws, "{\"cells\": [1,]}"); }, {"{base}", "Expecting value"}},
    {"TextAfterTheDocument", [](Workspace& ws) { write_prev(ws, "{} []"); }, {"{base}", "Extra data"}},
    {"MillionLevelsDeep", [](Workspace& ws) { write_prev(ws, std::string(1'000'000, '[')); }, {"{base}", "Nesting"}},
    {"NotAnObject", [](Workspace& ws) { write_prev(ws, "[]"); }, {"{base}", "not an object"}},
    {"CellsNotAnArray", [](Workspace& ws) { write_prev(ws, "{\"cells\": {}}"); }, {"'cells'"}},
    {"CellWithoutCellType",
     [](Workspace& ws) {
         // The document is changed in memory and the base file rewritten from it, so the current
         // file stays valid and the error can only come from the first one.
         cells_of(ws.base).at(0).as_object().erase("cell_type");
         write_prev(ws, json::to_text(ws.base));
     },
     {"'cell_type'"}},
    {"CodeCellWithoutCanvasId",
     [](Workspace& ws) {
         canvas_of(ws.base, 1).erase("id");
         write_prev(ws, json::to_text(ws.base));
     },
     {"'id'"}},
    {"ParameterValueANumber",
     [](Workspace& ws) {
         // Puts a number back in one parameter, undoing for it what write_for_diff did.
         parameters_of(ws.base).at(0).as_object().set("value", Value(1));
         write_prev(ws, json::to_text(ws.base));
     },
     {"'value'"}},
    {"ParentWithoutId",
     [](Workspace& ws) {
         canvas_of(ws.base, 1).at("parents").as_array().at(0).as_object().erase("id");
         write_prev(ws, json::to_text(ws.base));
     },
     {"'id'"}},
};

class DiffBadInput : public ::testing::TestWithParam<BadDiffInput> {};

TEST_P(DiffBadInput, FailsWithOneLine) {
    const BadDiffInput& c = GetParam();
    Workspace ws;
    // The order matters: this writes all the files, so running it after arrange would overwrite
    // the damage.
    write_for_diff(ws);
    c.arrange(ws);
    const RunResult r = run_program(olvexdiff_path(), {ws.base_path(), ws.current_path()});
    // Matters most for the deeply nested input, which must be refused and not leave the program
    // hanging.
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_status, 1) << r.err;
    EXPECT_TRUE(is_one_line(r.err)) << r.err;
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(r.err.rfind("olvexdiff: error: ", 0), 0u) << r.err;
    for (const std::string& part : c.message) {
        EXPECT_NE(r.err.find(expand(part, ws)), std::string::npos) << "no \"" << expand(part, ws) << "\" in: " << r.err;
    }
    EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, DiffBadInput, ::testing::ValuesIn(kDiffCases),
                         [](const ::testing::TestParamInfo<BadDiffInput>& info) { return std::string(info.param.name); });

TEST(DiffCommand, BadStandardInputIsNamed) {
    Workspace ws;
    write_for_diff(ws);
    RunOptions options;
    // The document breaks off inside the array. The "-" argument makes the program read it from
    // standard input, and the message must then name <stdin> in place of a path.
    options.stdin_text = "{\"cells\": [";
    const RunResult r = run_program(olvexdiff_path(), {"-", ws.current_path()}, options);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_TRUE(is_one_line(r.err)) << r.err;
    EXPECT_NE(r.err.find("<stdin>"), std::string::npos) << r.err;
}

TEST(DiffCommand, HostileNamesAreReadAsGiven) {
    Workspace ws;
    write_for_diff(ws);
    // The name starts like an option and holds a space, both kinds of quote and a line feed.
    const std::string prev = "-rf \"it's\"\n.ipynb";
    ::rename(ws.base_path().c_str(), ws.path(prev).c_str());
    RunOptions options;
    // Running inside the workspace allows a relative name, so the argument really begins with a
    // dash; a full path would hide that. The "--" ends the options before it.
    options.cwd = ws.dir();
    const RunResult r = run_program(olvexdiff_path(), {"--", prev, "current.ipynb"}, options);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    ASSERT_FALSE(r.out.empty());
    // The first line feed is also the last character, so the result is a single line. The check
    // before it keeps size() - 1 from wrapping around on empty output.
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1);
    const Value result = json::parse(r.out.substr(0, r.out.size() - 1));
    EXPECT_EQ(cells_of(result).size(), 3u);
}

TEST(DiffCommand, AFullOutputFailsWithOneLine) {
    Workspace ws;
    write_for_diff(ws);
    RunOptions options;
    // The first argument after the command text becomes $0, here the program, and the two files
    // become $1 and $2. With exec the shell is replaced, so the exit status is the program's own.
    // Writes to /dev/full fail with "no space", which buffered output may only notice when it is
    // flushed.
    const RunResult r = run_program("/bin/sh", {"-c", "exec \"$0\" \"$1\" \"$2\" >/dev/full", olvexdiff_path(),
                                                ws.base_path(), ws.current_path()});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_TRUE(is_one_line(r.err)) << r.err;
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err << r.out;
}

}  // namespace
}  // namespace olvex::testing
