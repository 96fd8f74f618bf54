// The source-merge pool under a limit on the user's processes (`ulimit -u`, which counts
// threads too), as an unprivileged user of the test's own so that only the run's processes
// count: threads and git processes that cannot be had make the merge run its source merges
// one at a time, with the bytes of an unlimited merge. Only where not even one git can start
// does it fail, saying that a resource limit stopped it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "merge_run.hpp"
#include "olvex/json/value.hpp"

namespace olvex::testing {
namespace {

// 20 cells whose sources both sides edited apart: 20 source merges for git.
void twenty_both_edited(Workspace& ws) {
    json::Array& base = cells_of(ws.base);
    const json::Value model = base.at(0).deep_copy();
    for (const json::Value* doc : {&ws.base, &ws.current, &ws.incoming}) cells_of(*doc).clear();
    for (int k = 0; k < 20; ++k) {
        std::vector<std::string> lines;
        for (int i = 0; i < 8; ++i) lines.push_back("v" + std::to_string(k) + "_" + std::to_string(i) + " = " + std::to_string(i) + "\n");
        for (const json::Value* doc : {&ws.base, &ws.current, &ws.incoming}) {
            json::Value cell = model.deep_copy();
            cell.as_object().at("metadata").as_object().at("canvas").as_object().set("id", json::Value("c" + std::to_string(k)));
            cell.as_object().at("metadata").as_object().at("canvas").as_object().set("name", json::Value("cell " + std::to_string(k)));
            cells_of(*doc).push_back(cell);
            std::vector<std::string> edited = lines;
            if (doc == &ws.current) edited[1] = "current edit\n";
            if (doc == &ws.incoming) edited[6] = "incoming edit\n";
            set_source(*doc, cells_of(*doc).size() - 1, edited);
        }
    }
}

// A user id that no other process on the machine has.
unsigned own_uid() { return 61000 + static_cast<unsigned>(::getpid()) % 3000; }

// Runs the merge as that user under a limit of `processes` processes; the workspace is theirs.
MergeRun limited_merge(Workspace& ws, int processes) {
    for (const std::string& path : {ws.dir(), ws.current_path(), ws.base_path(), ws.incoming_path()}) {
        EXPECT_EQ(::chown(path.c_str(), own_uid(), own_uid()), 0) << path;
    }
    RunOptions options;
    options.as_nobody = true;
    options.nobody_uid = own_uid();
    options.prefix = {"prlimit", "--nproc=" + std::to_string(processes), "--"};
    // In a sanitizer build the leak check at exit needs a thread of its own, which the limit
    // may not allow.
    options.env["ASAN_OPTIONS"] = "detect_leaks=0";
    return run_merge(ws, {"--file-path", "nb.ipynb"}, options);
}

class ProcessLimit : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        if (!running_as_root()) GTEST_SKIP() << "a process limit binds only a user without privileges: needs root to switch";
        if (!unprivileged_runs_work()) GTEST_SKIP() << "no program can run as an unprivileged user here";
    }
};

TEST_P(ProcessLimit, SourceMergesRunOneAtATimeWithTheSameResult) {
    Workspace unlimited;
    twenty_both_edited(unlimited);
    unlimited.write();
    const MergeRun reference = run_merge(unlimited, {"--file-path", "nb.ipynb"});
    ASSERT_EQ(reference.result.exit_status, 0) << reference.result.err;

    Workspace ws;
    twenty_both_edited(ws);
    ws.write();
    const MergeRun run = limited_merge(ws, GetParam());
    EXPECT_EQ(run.result.exit_status, 0) << run.result.err;
    EXPECT_EQ(run.result.err, "");
    EXPECT_EQ(read_bytes(ws.current_path()), read_bytes(unlimited.current_path()));
    EXPECT_TRUE(run.tmp_left.empty());
}

// 2: one thread, whose git cannot start; 8: a few threads, none of whose gits can start;
// 24: some threads whose gits start and some that cannot.
INSTANTIATE_TEST_SUITE_P(Limits, ProcessLimit, ::testing::Values(2, 8, 24));

TEST(ProcessLimitFailure, NoProcessAtAllSaysSo) {
    if (!running_as_root() || !unprivileged_runs_work()) GTEST_SKIP() << "needs root and unprivileged runs";
    Workspace ws;
    twenty_both_edited(ws);
    ws.write();
    const std::string before = read_bytes(ws.current_path());
    const MergeRun run = limited_merge(ws, 1);
    expect_clean_failure(run, ws, {"cannot start git", "a resource limit was reached"});
    EXPECT_EQ(read_bytes(ws.current_path()), before);
}

// olvexdiff reads its two files side by side on a thread of its own; under a limit that leaves
// it no thread it reads them one after the other, with the same output.
TEST(ProcessLimitDiff, WithoutAThreadTheFilesAreReadInTurn) {
    if (!running_as_root() || !unprivileged_runs_work()) GTEST_SKIP() << "needs root and unprivileged runs";
    Workspace ws;
    twenty_both_edited(ws);
    for (json::Value* doc : {&ws.base, &ws.current}) {
        doc->as_object().at("metadata").as_object().at("canvas").as_object().set("parameters", json::Value::array());
    }
    ws.write();
    const std::string diff = build_path("scripts/olvexdiff");
    const RunResult reference = run_program(diff, {ws.base_path(), ws.current_path()});
    ASSERT_EQ(reference.err, "");
    for (const std::string& path : {ws.dir(), ws.base_path(), ws.current_path()}) {
        EXPECT_EQ(::chown(path.c_str(), own_uid(), own_uid()), 0) << path;
    }
    RunOptions options;
    options.as_nobody = true;
    options.nobody_uid = own_uid();
    options.prefix = {"prlimit", "--nproc=1", "--"};
    options.env["ASAN_OPTIONS"] = "detect_leaks=0";
    const RunResult limited = run_program(diff, {ws.base_path(), ws.current_path()}, options);
    EXPECT_EQ(limited.exit_status, reference.exit_status) << limited.err;
    EXPECT_EQ(limited.err, "");
    EXPECT_EQ(limited.out, reference.out);
}

}  // namespace
}  // namespace olvex::testing
