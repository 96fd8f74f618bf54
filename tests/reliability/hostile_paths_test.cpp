// Hostile names: file names and --file-path values with spaces, quotes, shell syntax, line
// feeds, leading dashes and non-ASCII characters. The files are read and written as named; a
// --file-path value reaches only the conflict labels, never a shell or a file; error messages
// stay one line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "merge_run.hpp"
#include "olvex/json/reader.hpp"

namespace olvex::testing {
namespace {

using json::Value;

// No name holds a slash, so each can be a single directory entry. The accented name is split after
// \xa9 because the following e is a hexadecimal digit and would otherwise be read as part of the
// escape.
const char* const kHostileNames[] = {
    "with space.ipynb", "it's \"quoted\".ipynb", "line\nfeed.ipynb", "-rf.ipynb", "--help.ipynb",
    "$(touch pwned).ipynb", "`touch pwned`;x.ipynb", "donn\xc3\xa9" "es \xe2\x98\x83.ipynb", "tab\there.ipynb", "*.ipynb",
};

// Both branches change cell a's first line: a conflict region with labels.
void conflict_in_first_cell(Workspace& ws) {
    set_source(ws.current, 0, {"x = 10\n", "y = 2\n"});
    set_source(ws.incoming, 0, {"x = 20\n", "y = 2\n"});
}

// The source is stored as an array of lines. Joining them lets a search match text that runs
// across elements, as a label holding a line feed may do.
std::string joined_source(const Value& document, std::size_t cell) {
    std::string text;
    const Value& source = cells_of(document).at(cell).as_object().at("source");
    for (const Value& line : source.as_array()) text += line.as_string();
    return text;
}

class HostileName : public ::testing::TestWithParam<const char*> {};

TEST_P(HostileName, FilesSoNamedAreMergedInPlace) {
    const std::string name = GetParam();
    Workspace ws;
    conflict_in_first_cell(ws);
    ws.write();
    // The three versions under hostile names, given relative to the working directory so that
    // a leading dash stays in front.
    const std::string current = name, base = "base " + name, incoming = "incoming " + name;
    ::rename(ws.current_path().c_str(), ws.path(current).c_str());
    ::rename(ws.base_path().c_str(), ws.path(base).c_str());
    ::rename(ws.incoming_path().c_str(), ws.path(incoming).c_str());
    // Taken after the renames and before the first run, so a later match means that exactly the
    // three renamed files are there: no extra file, none missing.
    const std::vector<std::string> listing = ws.listing();

    // Each name is tried in both spellings. Joined gives four arguments, such as
    // --current-file=-rf.ipynb; separate gives eight, where -rf.ipynb stands alone and must still
    // be taken as a value, not as an option.
    for (const bool joined : {true, false}) {
        SCOPED_TRACE(joined ? "--option=value" : "--option value");
        auto opt = [&](const std::string& o, const std::string& v) {
            return joined ? std::vector<std::string>{o + "=" + v} : std::vector<std::string>{o, v};
        };
        std::vector<std::string> args;
        for (const auto& part : {opt("--current-file", current), opt("--base-file", base),
                                 opt("--incoming-file", incoming), opt("--file-path", name)}) {
            args.insert(args.end(), part.begin(), part.end());
        }
        // The first pass replaces the current file with the merged result. Writing the original
        // document again gives the second pass the same conflict to merge.
        write_bytes(ws.path(current), indented_text(ws.current));
        RunOptions options;
        // The names are passed without a directory, so they resolve only if the program starts in
        // the workspace.
        options.cwd = ws.dir();
        PrivateTmp tmp;
        options.env["TMPDIR"] = tmp.path();
        const RunResult r = run_program(olvexmerge_path(), args, options);
        ASSERT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(ws.listing(), listing);
        EXPECT_TRUE(tmp.left().empty());
        const std::string source = joined_source(json::parse(read_bytes(ws.path(current))), 0);
        // The label must hold the name unchanged, so for the name with a line feed the marker
        // itself runs over two lines.
        EXPECT_NE(source.find("<<<<<<< " + name + "-current\n"), std::string::npos) << source;
        EXPECT_NE(source.find(">>>>>>> " + name + "-incoming\n"), std::string::npos) << source;
    }
}

INSTANTIATE_TEST_SUITE_P(Names, HostileName, ::testing::ValuesIn(kHostileNames));

// Here the files keep their ordinary names and only --file-path varies, so any effect beyond the
// labels comes from that value.
TEST(HostileFilePath, AValueReachesOnlyTheConflictLabels) {
    const std::string values[] = {
        "$(touch pwned)", "; touch pwned", "| touch pwned", "../../outside.ipynb", "/etc/passwd", "a\nb\rc",
        "-x", "--current-file", "%P %A", "\\\"'", "<<<<<<< x", "\xf0\x9f\x98\x80",
    };
    for (const std::string& value : values) {
        SCOPED_TRACE(value);
        Workspace ws;
        conflict_in_first_cell(ws);
        ws.write();
        std::vector<std::string> args = ws.file_args();
        // The equals sign ties the value to its option, so values such as -x or --current-file
        // cannot be read as options of their own.
        args.push_back("--file-path=" + value);
        RunOptions options;
        options.cwd = ws.dir();
        const RunResult r = run_program(olvexmerge_path(), args, options);
        ASSERT_EQ(r.exit_status, 0) << r.err;
        // The program runs in the workspace, so a shell that executed "touch pwned" would add a
        // file there and break this exact listing.
        EXPECT_EQ(ws.listing(), (std::vector<std::string>{"base.ipynb", "current.ipynb", "incoming.ipynb"}));
        EXPECT_NE(::access("/etc/passwd", F_OK), -1);
        const std::string source = joined_source(json::parse(read_bytes(ws.current_path())), 0);
        EXPECT_NE(source.find("<<<<<<< " + value + "-current"), std::string::npos) << source;
        EXPECT_NE(source.find(">>>>>>> " + value + "-incoming"), std::string::npos) << source;
    }
}

// None of these files exists, so the error has to quote a name with control characters in it. A
// raw line feed would split the message, and a raw escape or carriage return could change what a
// terminal shows.
TEST(HostileFilePath, ErrorsAboutHostileNamesStayOneLine) {
    Workspace ws;
    ws.write();
    for (const char* name : {"line\nfeed.ipynb", "cr\rhere.ipynb", "esc\x1b[31mred.ipynb", "bell\a.ipynb"}) {
        SCOPED_TRACE(name);
        const RunResult r = run_program(olvexmerge_path(), {"--current-file", ws.path(name), "--base-file",
                                                            ws.base_path(), "--incoming-file", ws.incoming_path()});
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_TRUE(is_one_line(r.err)) << r.err;
        EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
        EXPECT_EQ(r.err.find('\r'), std::string::npos);
        EXPECT_NE(r.err.find("No such file or directory"), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace olvex::testing
