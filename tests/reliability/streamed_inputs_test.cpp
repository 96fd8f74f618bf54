// The ancestor and the incoming version read from a FIFO or a character device, read to their
// end: a merge from a shell's process substitution (`--base-file <(git show :1:nb.ipynb)`), a
// FIFO that another process writes, /dev/null as the ancestor of an add/add. Each gives the
// bytes of the same merge on regular files.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "merge_run.hpp"
#include "olvex/json/reader.hpp"
#include "olvex/json/writer.hpp"

namespace olvex::testing {
namespace {

// Both sides edited a cell apart, the incoming one added a line to another.
void edit(Workspace& ws) {
    set_source(ws.current, 0, {"x = 10\n", "y = 2\n"});
    set_source(ws.incoming, 0, {"x = 1\n", "y = 20\n"});
    set_source(ws.incoming, 2, {"fit(z)\n", "save()\n", "report()\n"});
}

// The merge of the workspace's regular files: what every other way of reading must give.
std::string merged_from_files(const std::function<void(Workspace&)>& bend) {
    Workspace ws;
    bend(ws);
    ws.write();
    const MergeRun run = run_merge(ws, {"--file-path", "nb.ipynb"});
    EXPECT_EQ(run.result.exit_status, 0) << run.result.err;
    return read_bytes(ws.current_path());
}

TEST(StreamedInputs, ProcessSubstitutionGivesTheMergeOfTheFiles) {
    const std::string expected = merged_from_files(edit);
    Workspace ws;
    edit(ws);
    ws.write();
    // The shell hands the two read-only versions over as /dev/fd/N pipes.
    const std::string command = "exec \"$0\" --base-file <(cat \"$1\") --current-file \"$2\" --incoming-file <(cat \"$3\")"
                                " --file-path nb.ipynb";
    const RunResult r = run_program("bash", {"-c", command, olvexmerge_path(), ws.base_path(), ws.current_path(),
                                             ws.incoming_path()});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(read_bytes(ws.current_path()), expected);
}

TEST(StreamedInputs, AFifoIsReadToItsEnd) {
    const std::string expected = merged_from_files(edit);
    Workspace ws;
    edit(ws);
    ws.write();
    const std::string text = read_bytes(ws.incoming_path());
    ::unlink(ws.incoming_path().c_str());
    ASSERT_EQ(::mkfifo(ws.incoming_path().c_str(), 0644), 0);
    // The writer sends the notebook in small pieces, so that the merge reads it in many.
    std::thread writer([&] {
        const int fd = ::open(ws.incoming_path().c_str(), O_WRONLY | O_CLOEXEC);
        for (std::size_t at = 0; fd >= 0 && at < text.size(); at += 100) {
            const std::size_t n = std::min<std::size_t>(100, text.size() - at);
            if (::write(fd, text.data() + at, n) != static_cast<ssize_t>(n)) break;
        }
        if (fd >= 0) ::close(fd);
    });
    const MergeRun run = run_merge(ws, {"--file-path", "nb.ipynb"});
    writer.join();
    EXPECT_EQ(run.result.exit_status, 0) << run.result.err;
    EXPECT_EQ(read_bytes(ws.current_path()), expected);
}

TEST(StreamedInputs, DevNullIsAnEmptyAncestor) {
    // An add/add by hand: both sides made the notebook, with cells of their own.
    const auto add_add = [](Workspace& ws) {
        canvas_of(ws.incoming, 0).set("id", json::Value("a2"));
        canvas_of(ws.incoming, 0).set("name", json::Value("fetch"));
        cells_of(ws.incoming).erase(cells_of(ws.incoming).begin() + 1, cells_of(ws.incoming).end());
    };
    Workspace files;
    add_add(files);
    files.write();
    write_bytes(files.base_path(), "");
    ASSERT_EQ(run_merge(files, {"--file-path", "nb.ipynb"}).result.exit_status, 0);

    Workspace ws;
    add_add(ws);
    ws.write();
    const RunResult r = run_program(olvexmerge_path(), {"--base-file", "/dev/null", "--current-file", ws.current_path(),
                                                        "--incoming-file", ws.incoming_path(), "--file-path", "nb.ipynb"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(read_bytes(ws.current_path()), read_bytes(files.current_path()));
    const json::Value merged = json::parse(read_bytes(ws.current_path()));
    EXPECT_EQ(cells_of(merged).size(), 4u);
}

}  // namespace
}  // namespace olvex::testing
