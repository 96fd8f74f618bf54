// Faults while the merged notebook is written, and signals mid-merge: the command fails (or
// dies of the signal), the current file stays byte-identical, and neither the merged file being
// written nor a source merge's temporary directory is left behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <filesystem>
#include <string>
#include <thread>

#include "merge_run.hpp"
#include "olvex/json/reader.hpp"
#include "olvex/json/writer.hpp"

namespace olvex::testing {
namespace {

const std::vector<std::string> kThreeFiles{"base.ipynb", "current.ipynb", "incoming.ipynb"};

// A merge whose result differs from the current file (the incoming side changed cell b's
// name), so there is something to write; no source merge.
void change_incoming(Workspace& ws) { canvas_of(ws.incoming, 1).set("name", json::Value("clean2")); }

std::string preload_env() {
    return build_path("tests/reliability/libolvex_fault_inject.so");
}

// ASan insists on coming first among the libraries; the preloaded library comes before it.
std::string asan_options_with_preload() {
    const char* old = std::getenv("ASAN_OPTIONS");
    return std::string(old != nullptr ? old : "") + ":verify_asan_link_order=0";
}

struct Before {
    std::string bytes;
    ino_t inode;
};

Before remember_current(const Workspace& ws) {
    struct stat st {};
    ::stat(ws.current_path().c_str(), &st);
    return {read_bytes(ws.current_path()), st.st_ino};
}

void expect_current_kept(const Workspace& ws, const Before& before) {
    EXPECT_EQ(read_bytes(ws.current_path()), before.bytes) << "the current file changed";
    struct stat st {};
    ::stat(ws.current_path().c_str(), &st);
    EXPECT_EQ(st.st_ino, before.inode) << "the current file was replaced";
    EXPECT_EQ(ws.listing(), kThreeFiles) << "something was left beside the current file";
}

TEST(MergeWriteFaults, AFileSizeLimitFailsTheWriteCleanly) {
    Workspace ws;
    change_incoming(ws);
    ws.write();
    const Before before = remember_current(ws);
    RunOptions options;
    options.prefix = {"prlimit", "--fsize=256", "--"};
    const MergeRun run = run_merge(ws, {}, options);
    expect_clean_failure(run, ws, {"{current}", "cannot write the merged file", "File too large"});
    expect_current_kept(ws, before);
}

// A tmpfs of 64 KiB holding the workspace, filled up so that the merged file cannot be written.
class FullDisk : public ::testing::Test {
protected:
    void SetUp() override {
        if (!running_as_root()) GTEST_SKIP() << "mounting a small tmpfs needs root";
        std::string tmpl = (std::filesystem::temp_directory_path() / "olvex-fulldisk.XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        mount_point_ = tmpl;
        if (::mount("tmpfs", mount_point_.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0) {
            ::rmdir(mount_point_.c_str());
            mount_point_.clear();
            GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
        }
    }
    void TearDown() override {
        if (mount_point_.empty()) return;
        ::umount2(mount_point_.c_str(), MNT_DETACH);
        ::rmdir(mount_point_.c_str());
    }
    // Fills the file system with one file, to the last byte.
    void fill_up(const std::string& path) {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::setvbuf(f, nullptr, _IONBF, 0);
        const std::string block(512, 'x');
        while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) {
        }
        while (std::fputc('x', f) != EOF) {
        }
        std::fclose(f);
    }
    std::string mount_point_;
};

TEST_F(FullDisk, ANoSpaceErrorFailsTheWriteCleanly) {
    std::unique_ptr<Workspace> ws = std::make_unique<Workspace>(mount_point_);
    change_incoming(*ws);
    ws->write();
    const Before before = remember_current(*ws);
    fill_up(mount_point_ + "/filler");
    const MergeRun run = run_merge(*ws);
    expect_clean_failure(run, *ws, {"{current}", "No space left on device"});
    expect_current_kept(*ws, before);
    ws.reset();
    ::unlink((mount_point_ + "/filler").c_str());
}

TEST_F(FullDisk, AFullTemporaryDirectoryFailsTheSourceMergeCleanly) {
    Workspace ws;
    set_source(ws.current, 0, {"x = 10\n", "y = 2\n"});
    set_source(ws.incoming, 0, {"x = 1\n", "y = 20\n"});
    ws.write();
    const Before before = remember_current(ws);
    fill_up(mount_point_ + "/filler");
    RunOptions options;
    options.env["TMPDIR"] = mount_point_;
    const RunResult r = run_program(olvexmerge_path(), ws.file_args(), options);
    EXPECT_EQ(r.exit_status, 1) << r.err;
    EXPECT_TRUE(is_one_line(r.err)) << r.err;
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
    EXPECT_EQ(temp_entries(mount_point_), std::vector<std::string>{"filler"});
    expect_current_kept(ws, before);
    ::unlink((mount_point_ + "/filler").c_str());
}

// The temporary directory fills while git merge-file writes its result: git fails with the
// file half written. The merge must then fail (or give the whole merge), never take the half
// file as the merged source. The three sources take one page each; three pages are left.
TEST_F(FullDisk, AFullTemporaryDirectoryNeverTruncatesAMergedSource) {
    Workspace ws;
    std::vector<std::string> base, current, incoming;
    for (int i = 0; i < 300; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "line %04d\n", i);
        base.push_back(line);
        std::snprintf(line, sizeof line, i % 3 == 0 ? "current %04d\n" : "line %04d\n", i);
        current.push_back(line);
        std::snprintf(line, sizeof line, i % 3 == 0 ? "incoming %04d\n" : "line %04d\n", i);
        incoming.push_back(line);
    }
    set_source(ws.base, 0, base);
    set_source(ws.current, 0, current);
    set_source(ws.incoming, 0, incoming);
    ws.write();
    const Before before = remember_current(ws);
    write_bytes(mount_point_ + "/filler", std::string(64 * 1024 - 3 * 4096, 'x'));
    RunOptions options;
    options.env["TMPDIR"] = mount_point_;
    const RunResult r = run_program(olvexmerge_path(), ws.file_args(), options);
    EXPECT_EQ(temp_entries(mount_point_), std::vector<std::string>{"filler"});
    if (r.exit_status == 0) {
        const json::Value merged = json::parse(read_bytes(ws.current_path()));
        std::string source;
        const json::Value& lines = cells_of(merged).at(0).as_object().at("source");
        for (const json::Value& line : lines.as_array()) source += line.as_string();
        std::size_t conflicts = 0;
        for (std::size_t at = source.find("<<<<<<< "); at != std::string::npos; at = source.find("<<<<<<< ", at + 1)) {
            ++conflicts;
        }
        EXPECT_EQ(conflicts, 100u) << "the merged source was cut short: " << source.size() << " bytes";
        EXPECT_TRUE(source.size() > 10 && source.substr(source.size() - 10) == "line 0299\n")
            << "the merged source was cut short: ..." << source.substr(source.size() > 60 ? source.size() - 60 : 0);
    } else {
        EXPECT_EQ(r.exit_status, 1) << r.err;
        EXPECT_TRUE(is_one_line(r.err)) << r.err;
        expect_current_kept(ws, before);
    }
    ::unlink((mount_point_ + "/filler").c_str());
}

TEST(MergeWriteFaults, AFailingRenameKeepsTheCurrentFileAndLeavesNoTemporaryFile) {
    Workspace ws;
    change_incoming(ws);
    ws.write();
    const Before before = remember_current(ws);
    RunOptions options;
    options.env["LD_PRELOAD"] = preload_env();
    options.env["ASAN_OPTIONS"] = asan_options_with_preload();
    options.env["OLVEX_FAULT_RENAME"] = "1";
    const MergeRun run = run_merge(ws, {}, options);
    expect_clean_failure(run, ws, {"{current}", "cannot replace the file", "Input/output error"});
    expect_current_kept(ws, before);
}

TEST(MergeWriteFaults, ASignalWhileTheMergedFileIsWrittenLeavesNoTemporaryFile) {
    for (const int sig : {SIGTERM, SIGINT}) {
        Workspace ws;
        change_incoming(ws);
        ws.write();
        const Before before = remember_current(ws);
        RunOptions options;
        options.env["LD_PRELOAD"] = preload_env();
        options.env["ASAN_OPTIONS"] = asan_options_with_preload();
        options.env["OLVEX_FAULT_SIGNAL_ON_WRITE"] = std::to_string(sig);
        const MergeRun run = run_merge(ws, {}, options);
        EXPECT_EQ(run.result.signal, sig) << "exit status " << run.result.exit_status << ": " << run.result.err;
        expect_current_kept(ws, before);
    }
}

// A git that announces itself and then takes its time, so that a signal arrives mid-merge,
// while a source merge's temporary directory exists.
void install_slow_git(const Workspace& ws) {
    ::mkdir(ws.path("bin").c_str(), 0755);
    write_bytes(ws.path("bin/git"), "#!/bin/sh\n: > \"$(dirname \"$0\")/started\"\nsleep 2\n");
    ::chmod(ws.path("bin/git").c_str(), 0755);
}

// Every cell's source edited on both sides: as many source merges as cells, which may run at once.
void both_edit_every_cell(Workspace& ws) {
    for (std::size_t i = 0; i < 3; ++i) {
        set_source(ws.current, i, {"current\n", "same\n"});
        set_source(ws.incoming, i, {"same?\n", "incoming\n"});
    }
}

TEST(MergeSignals, ASignalMidMergeRemovesTheSourceMergeDirectories) {
    struct Case {
        int sig;
        bool whole_group;  // as a terminal's Ctrl-C does, git included
    };
    for (const Case c : {Case{SIGTERM, false}, Case{SIGINT, true}, Case{SIGHUP, false}}) {
        SCOPED_TRACE("signal " + std::to_string(c.sig));
        Workspace ws;
        both_edit_every_cell(ws);
        ws.write();
        install_slow_git(ws);
        const Before before = remember_current(ws);
        PrivateTmp tmp;
        RunOptions options;
        options.own_group = true;
        options.env["TMPDIR"] = tmp.path();
        options.env["PATH"] = ws.path("bin") + ":/usr/bin:/bin";
        Running running(olvexmerge_path(), ws.file_args(), options);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (::access(ws.path("bin/started").c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(::access(ws.path("bin/started").c_str(), F_OK), 0) << "git was never started";
        EXPECT_GE(tmp.left().size(), 1u) << "a source merge's directory should exist now";
        ::kill(c.whole_group ? -running.pid() : running.pid(), c.sig);
        const RunResult r = running.wait();
        EXPECT_EQ(r.signal, c.sig) << "exit status " << r.exit_status << ": " << r.err;
        EXPECT_TRUE(tmp.left().empty()) << "a source merge's directory was left: " << tmp.left().front();
        ::unlink(ws.path("bin/started").c_str());
        ::unlink(ws.path("bin/git").c_str());
        ::rmdir(ws.path("bin").c_str());
        expect_current_kept(ws, before);
    }
}

}  // namespace
}  // namespace olvex::testing
