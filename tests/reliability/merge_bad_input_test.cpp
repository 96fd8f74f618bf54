// olvexmerge on inputs it must refuse: every case ends with exit status 1, one line on standard
// error that names the problem (and the work-tree path and the version, where there is one:
// never the file git handed over, except for the file that is written), the current file
// byte-identical to what it was, and nothing left behind beside it or in TMPDIR.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "merge_run.hpp"
#include "olvex/json/writer.hpp"

namespace olvex::testing {
namespace {

using json::Value;

// Runs the merge program on a table of broken inputs and checks that each run fails without
// touching the work tree. A row can bend the documents in memory before they are written, the
// files afterwards, or both, and lists the parts its error message must contain. The test body
// applies these steps in that order, records the current file and the directory listing, runs the
// program, and compares the state afterwards with the record.
struct BadInput {
    const char* name;
    std::function<void(Workspace&)> edit;   // bends the documents before they are written
    std::function<void(Workspace&)> after;  // bends the files after they are written
    std::vector<std::string> message;       // parts of the error line
    bool as_nobody = false;                 // run as an unprivileged user
    bool without_git = false;               // PATH without git
};

// Lets googletest print a row by its name; the std::function members have no readable form.
void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

// Gives the two sides different sources for the first cell, so neither can just be taken and the
// merge has to start git. The GitMissingFromPath row depends on this.
void both_edit_first_cell(Workspace& ws) {
    set_source(ws.current, 0, {"x = 10\n", "y = 2\n"});
    set_source(ws.incoming, 0, {"x = 1\n", "y = 20\n"});
}

// Each row holds a name, the edit before writing, the change after writing and the message parts;
// the two flags at the end are false when left out. An empty {} in a function's place means no
// such step. Most rows damage one version and expect the message to name it as the current,
// ancestor or incoming version.
const BadInput kCases[] = {
    {"MissingCurrent", {}, [](Workspace& ws) { ::unlink(ws.current_path().c_str()); },
     {"nb.ipynb: current version", "No such file or directory"}},
    {"MissingBase", {}, [](Workspace& ws) { ::unlink(ws.base_path().c_str()); },
     {"nb.ipynb: ancestor version", "No such file or directory"}},
    {"MissingIncoming", {}, [](Workspace& ws) { ::unlink(ws.incoming_path().c_str()); },
     {"nb.ipynb: incoming version", "No such file or directory"}},
    {"DirectoryAsCurrent", {},
     [](Workspace& ws) {
         ::unlink(ws.current_path().c_str());
         ::mkdir(ws.current_path().c_str(), 0755);
     },
     {"nb.ipynb: current version", "Is a directory"}},
    {"DirectoryAsIncoming", {},
     [](Workspace& ws) {
         ::unlink(ws.incoming_path().c_str());
         ::mkdir(ws.incoming_path().c_str(), 0755);
     },
     {"nb.ipynb: incoming version", "Is a directory"}},
    {"FifoAsCurrent", {},
     [](Workspace& ws) {
         ::unlink(ws.current_path().c_str());
         ::mkfifo(ws.current_path().c_str(), 0644);
     },
     {"nb.ipynb: current version", "not a regular file, which the merged notebook could replace"}},
    {"SocketAsIncoming", {},
     [](Workspace& ws) {
         ::unlink(ws.incoming_path().c_str());
         // Binding a Unix socket creates its entry in the file system, and the entry remains after
         // the descriptor is closed, so the program finds a socket where the incoming file should
         // be.
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         // snprintf always terminates the name but cuts one that does not fit sun_path, so the
         // workspace's path has to be short.
         std::snprintf(address.sun_path, sizeof address.sun_path, "%s", ws.incoming_path().c_str());
         ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
         ::close(fd);
     },
     {"nb.ipynb: incoming version", "a socket, not a file"}},
    {"UnreadableCurrent", {}, [](Workspace& ws) { ::chmod(ws.current_path().c_str(), 0); },
     {"nb.ipynb: current version", "Permission denied"}, true},
    {"UnreadableBase", {}, [](Workspace& ws) { ::chmod(ws.base_path().c_str(), 0); },
     {"nb.ipynb: ancestor version", "Permission denied"}, true},
    {"InvalidUtf8", {},
     [](Workspace& ws) { write_bytes(ws.base_path(), "{\"cells\": [], \"x\": \"caf\xe9\"}"); },
     {"nb.ipynb: ancestor version", "not UTF-8", "0xe9"}},
    {"OverlongUtf8", {},
     [](Workspace& ws) { write_bytes(ws.current_path(), "{\"cells\": [], \"x\": \"\xc0\xaf\"}"); },
     {"nb.ipynb: current version", "not UTF-8"}},
    {"EncodedSurrogateUtf8", {},
     [](Workspace& ws) { write_bytes(ws.incoming_path(), "{\"cells\": [], \"x\": \"\xed\xa0\x80\"}"); },
     {"nb.ipynb: incoming version", "not UTF-8"}},
    {"ByteOrderMark", {},
     [](Workspace& ws) { write_bytes(ws.incoming_path(), "\xef\xbb\xbf" + json::to_text(ws.incoming)); },
     {"nb.ipynb: incoming version", "byte-order mark"}},
    {"EmptyFile", {}, [](Workspace& ws) { write_bytes(ws.current_path(), ""); },
     {"nb.ipynb: current version", "Expecting value"}},
    {"InvalidJson", {}, [](Workspace& ws) { write_bytes(ws.current_path(), "{\"cells\": [}"); },
     {"nb.ipynb: current version", "Expecting value", "line 1 column 12"}},
    {"TruncatedJson", {},
     [](Workspace& ws) {
         const std::string text = json::to_text(ws.base);
         write_bytes(ws.base_path(), text.substr(0, text.size() / 2));
     },
     {"nb.ipynb: ancestor version", "line 1"}},
    // Several bad versions: the error is the one that reading them in turn meets first,
    // whichever fails first when they are read side by side.
    {"SeveralBadTheCurrentFirst", {},
     [](Workspace& ws) {
         // All three versions fail in different ways: current has a syntax error, the ancestor is
         // missing and incoming ends too early. Only the error for current may be reported.
         write_bytes(ws.current_path(), "{\"cells\": [}");
         ::unlink(ws.base_path().c_str());
         write_bytes(ws.incoming_path(), "[");
     },
     {"nb.ipynb: current version", "Expecting value"}},
    {"BadBaseBeforeAMissingIncoming", {},
     [](Workspace& ws) {
         // Current is intact here, so the cut-off ancestor comes first in turn. The missing
         // incoming file, though it may be noticed sooner, must not be the one reported.
         const std::string text = json::to_text(ws.base);
         write_bytes(ws.base_path(), text.substr(0, text.size() / 2));
         ::unlink(ws.incoming_path().c_str());
     },
     {"nb.ipynb: ancestor version", "line 1"}},
    {"UnreadableBaseBeforeTheCurrentsCells", [](Workspace& ws) { ws.current.as_object().erase("cells"); },
     [](Workspace& ws) { write_bytes(ws.base_path(), "{\"cells\": [}"); },
     {"nb.ipynb: ancestor version", "Expecting value"}},
    {"TextAfterTheDocument", {},
     [](Workspace& ws) { write_bytes(ws.incoming_path(), json::to_text(ws.incoming) + "\n{}"); },
     {"nb.ipynb: incoming version", "Extra data", "line 2 column 1"}},
    {"RawControlCharacter", {},
     [](Workspace& ws) { write_bytes(ws.incoming_path(), "{\"cells\": [], \"x\": \"a\tb\"}"); },
     {"nb.ipynb: incoming version", "Invalid control character"}},
    {"MillionLevelsDeep", {},
     [](Workspace& ws) { write_bytes(ws.current_path(), std::string(1'000'000, '[') + std::string(1'000'000, ']')); },
     {"nb.ipynb: current version", "Nesting deeper than"}},
    {"NotAnObject", {}, [](Workspace& ws) { write_bytes(ws.base_path(), "[1, 2]"); }, {"nb.ipynb: ancestor version", "notebook"}},
    {"MissingCells", [](Workspace& ws) { ws.current.as_object().erase("cells"); }, {}, {"nb.ipynb: current version", "'cells'"}},
    {"MissingCellMetadata", [](Workspace& ws) { cells_of(ws.base).at(1).as_object().erase("metadata"); }, {},
     {"nb.ipynb: ancestor version", "'metadata'"}},
    {"MissingCanvas",
     [](Workspace& ws) { cells_of(ws.incoming).at(2).as_object().at("metadata").as_object().erase("canvas"); }, {},
     {"nb.ipynb: incoming version", "'canvas'"}},
    {"MissingCellId", [](Workspace& ws) { canvas_of(ws.current, 0).erase("id"); }, {}, {"nb.ipynb: current version", "'id'"}},
    // Cell maps that fail in several versions, each built beside its version's reading: the
    // error is again the one that mapping them in turn meets first.
    {"SeveralBadCellMapsTheCurrentFirst",
     [](Workspace& ws) {
         // The order of the versions decides, not the position of the bad cell: the ancestor
         // already fails at index 1, but the expected error is the missing id at index 2 of
         // current.
         cells_of(ws.incoming).at(2).as_object().at("metadata").as_object().erase("canvas");
         cells_of(ws.base).at(1).as_object().erase("metadata");
         canvas_of(ws.current, 2).erase("id");
     },
     {}, {"nb.ipynb: current version", "'id'"}},
    {"BadBaseCellsBeforeTheIncomingsCells",
     [](Workspace& ws) {
         // Incoming fails at its very first cell and the ancestor only at its third, yet the
         // ancestor's error must win.
         cells_of(ws.incoming).at(0).as_object().at("metadata").as_object().erase("canvas");
         // An id of the wrong type is reported under the same key as a missing one.
         canvas_of(ws.base, 2).set("id", Value(7));
     },
     {}, {"nb.ipynb: ancestor version", "'id'"}},
    {"MissingParameters",
     [](Workspace& ws) {
         // The cells stay intact, so the failure must come from the notebook's own metadata.
         ws.base.as_object().at("metadata").as_object().at("canvas").as_object().erase("parameters");
     },
     {}, {"nb.ipynb: ancestor version", "'parameters'"}},
    {"MissingNotebookCanvas",
     [](Workspace& ws) { ws.incoming.as_object().at("metadata").as_object().erase("canvas"); }, {},
     {"nb.ipynb: incoming version", "'canvas'"}},
    {"MissingParameterName", [](Workspace& ws) { parameters_of(ws.incoming).at(1).as_object().erase("name"); }, {},
     {"nb.ipynb: incoming version", "'name'"}},
    {"CellsNotAnArray", [](Workspace& ws) { ws.current.as_object().set("cells", Value::object()); }, {},
     {"nb.ipynb: current version", "'cells'"}},
    {"CellNotAnObject", [](Workspace& ws) { cells_of(ws.base).at(0) = Value("cell"); }, {}, {"nb.ipynb: ancestor version"}},
    {"CellIdNotAText", [](Workspace& ws) { canvas_of(ws.incoming, 1).set("id", Value(7)); }, {},
     {"nb.ipynb: incoming version", "'id'"}},
    {"CanvasNotAnObject",
     [](Workspace& ws) { cells_of(ws.current).at(0).as_object().at("metadata").as_object().set("canvas", Value()); },
     {}, {"nb.ipynb: current version", "'canvas'"}},
    {"ParametersNotAnArray",
     [](Workspace& ws) {
         ws.current.as_object().at("metadata").as_object().at("canvas").as_object().set("parameters", Value("n"));
     },
     {}, {"nb.ipynb: current version", "'parameters'"}},
    {"ParameterNotAnObject", [](Workspace& ws) { parameters_of(ws.base).at(0) = Value(3); }, {}, {"nb.ipynb: ancestor version"}},
    {"CellIdAddedOnBothBranches",
     [](Workspace& ws) {
         // A deep copy, so that giving the twin a new id leaves the cell it was made from
         // unchanged.
         Value twin = cells_of(ws.current).at(2).deep_copy();
         twin.as_object().at("metadata").as_object().at("canvas").as_object().set("id", Value("twin-cell-7"));
         cells_of(ws.current).push_back(twin);
         // Incoming gets a copy of its own; otherwise the new source set next could reach
         // current's cell too, and the two additions would no longer differ.
         cells_of(ws.incoming).push_back(twin.deep_copy());
         // The twin was appended last, hence size() - 1. Both branches now add the same id with
         // different contents, and the error must name that id.
         set_source(ws.incoming, cells_of(ws.incoming).size() - 1, {"a different cell\n"});
     },
     {}, {"twin-cell-7"}},
    {"GitMissingFromPath", both_edit_first_cell, {}, {"cannot start git: it is not installed, or not on PATH"}, false, true},
    {"LoneSurrogateInMergedSource",
     [](Workspace& ws) {
         // Set in the document rather than written as raw bytes, unlike EncodedSurrogateUtf8,
         // which is refused on reading. Both sides edit this cell, so its text has to be merged,
         // and there it cannot be written as UTF-8.
         set_source(ws.current, 0, {"x = '\xed\xa0\x80'\n", "y = 2\n"});  // "\ud800" as stored
         set_source(ws.incoming, 0, {"x = 1\n", "y = 20\n"});
     },
     {}, {"UTF-8"}},
    {"LoneSurrogateAmongSeveralSourceMerges",
     [](Workspace& ws) {
         // Three cells need a source merge and only the last holds the surrogate. The two that can
         // be merged must not lead to a partly merged file being written.
         for (std::size_t i = 0; i < 3; ++i) {
             set_source(ws.current, i, {i == 2 ? "x = '\xed\xb0\x80'\n" : "x = 10\n", "y = 2\n"});
             set_source(ws.incoming, i, {"x = 1\n", "y = 20\n"});
         }
     },
     {}, {"UTF-8"}},
    {"GitMissingForSeveralSourceMerges",
     [](Workspace& ws) {
         // Several merges fail for the same reason here, and the run must still end as one
         // ordinary failure.
         for (std::size_t i = 0; i < 3; ++i) {
             set_source(ws.current, i, {"x = 10\n", "y = 2\n"});
             set_source(ws.incoming, i, {"x = 1\n", "y = 20\n"});
         }
     },
     {}, {"git"}, false, true},
    {"DirectoryNotWritable", {}, [](Workspace& ws) { ::chmod(ws.dir().c_str(), 0555); },
     {"nb.ipynb: {current}", "Permission denied"}, true},
};

// Carries only the row. The workspace is a local of the test body, so every case starts with new
// files.
class MergeBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(MergeBadInput, FailsCleanlyAndKeepsTheCurrentFile) {
    const BadInput& c = GetParam();
    // The rows with this flag rely on permission bits, which do not hold back root, so they mean
    // something only when the program can run as another user.
    if (c.as_nobody && !unprivileged_runs_work()) {
        GTEST_SKIP() << "no program can run as an unprivileged user here (a root folder closed to others)";
    }
    Workspace ws;
    // Calling an empty std::function would throw, so rows without this step are passed over.
    if (c.edit) c.edit(ws);
    ws.write();
    if (c.after) c.after(ws);
    struct stat before {};
    // lstat does not follow links, and the result is false for the rows where current is missing,
    // a directory or a FIFO. Their contents must not be read: opening a FIFO would wait for a
    // writer.
    const bool current_is_file = ::lstat(ws.current_path().c_str(), &before) == 0 && S_ISREG(before.st_mode);
    const std::string current_bytes = current_is_file ? read_bytes(ws.current_path()) : "";
    // Taken after both steps, because removing or replacing files is part of a case's input and
    // not something the program did.
    const std::vector<std::string> listing = ws.listing();

    RunOptions options;
    options.as_nobody = c.as_nobody;
    // Points PATH at a name in the workspace that is not created, so the search for git finds
    // nothing.
    if (c.without_git) options.env["PATH"] = ws.dir() + "/no-such-bin";
    const MergeRun run = run_merge(ws, {"--file-path", "nb.ipynb"}, options);

    expect_clean_failure(run, ws, c.message);
    // Only the DirectoryNotWritable row has this exact part. Its error concerns the file to be
    // written and may show the real path; in the other rows the output must not mention the
    // workspace directory.
    const bool names_the_written_file = std::find(c.message.begin(), c.message.end(), "nb.ipynb: {current}") != c.message.end();
    if (!names_the_written_file) {
        EXPECT_EQ(run.result.err.find(ws.dir()), std::string::npos) << run.result.err;
    }
    EXPECT_EQ(ws.listing(), listing) << "files were added or removed beside the current file";
    // UnreadableCurrent leaves the file with mode 0, so it is made readable again before its bytes
    // are compared.
    if (current_is_file) {
        ::chmod(ws.current_path().c_str(), 0644);
        EXPECT_EQ(read_bytes(ws.current_path()), current_bytes) << "the current file changed";
        struct stat after {};
        ASSERT_EQ(::lstat(ws.current_path().c_str(), &after), 0);
        // Equal bytes are not enough: writing the same content to a new file and renaming it into
        // place would pass that check but change the inode number.
        EXPECT_EQ(after.st_ino, before.st_ino) << "the current file was replaced";
    }
}

// The row's name becomes the end of the test's name, so names must be unique and consist of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, MergeBadInput, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<BadInput>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace olvex::testing
