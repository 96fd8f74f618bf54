/*
 * Starts olvexmerge on a workspace's three files and judges how a failed run ended. run_merge
 * makes a fresh temporary directory, passes it as TMPDIR, runs the program and notes what is left
 * there before the directory is deleted. expect_clean_failure then checks that record, using
 * expand to turn placeholders such as {base} into real paths. Its checks do not stop at the first
 * mismatch, so one bad run reports them all.
 */
#include "merge_run.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

namespace olvex::testing {

std::string olvexmerge_path() { return build_path("scripts/olvexmerge"); }

PrivateTmp::PrivateTmp(bool shared_with_others) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "olvex-tmpdir.XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs the string's own writable
    // buffer.
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
    // mkdtemp gives access to the owner only, which would shut out a run under another user.
    if (shared_with_others) ::chmod(path_.c_str(), 01777);
}

PrivateTmp::~PrivateTmp() {
    std::error_code ec;
    // The error_code overload reports failure without throwing, which a destructor must not do.
    std::filesystem::remove_all(path_, ec);
}

std::vector<std::string> temp_entries(const std::string& dir) {
    std::vector<std::string> names;
    for (const std::string& name : list_dir(dir)) {
        if (name.rfind("vgdb-", 0) != 0) names.push_back(name);
    }
    return names;
}

MergeRun run_merge(const Workspace& ws, const std::vector<std::string>& extra, RunOptions options) {
    PrivateTmp tmp(options.as_nobody);
    options.env["TMPDIR"] = tmp.path();
    std::vector<std::string> args = ws.file_args();
    args.insert(args.end(), extra.begin(), extra.end());
    MergeRun run;
    run.result = run_program(olvexmerge_path(), args, options);
    // The names must be copied out here, because the directory is removed when tmp goes out of
    // scope at the return.
    run.tmp_left = tmp.left();
    return run;
}

std::string expand(const std::string& pattern, const Workspace& ws) {
    std::string out = pattern;
    const std::pair<std::string, std::string> names[] = {{"{current}", ws.current_path()},
                                                         {"{base}", ws.base_path()},
                                                         {"{incoming}", ws.incoming_path()},
                                                         {"{dir}", ws.dir()}};
    for (const auto& [key, value] : names) {
        // The search resumes behind the inserted path, so a path that itself contained the
        // placeholder could not cause an endless loop.
        for (std::size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + value.size())) {
            out.replace(at, key.size(), value);
        }
    }
    return out;
}

void expect_clean_failure(const MergeRun& run, const Workspace& ws, const std::vector<std::string>& message) {
    const RunResult& r = run.result;
    EXPECT_FALSE(r.timed_out) << "olvexmerge did not end";
    EXPECT_EQ(r.signal, 0) << "olvexmerge was killed by signal " << r.signal << "; stderr: " << r.err;
    EXPECT_EQ(r.exit_status, 1) << "stderr: " << r.err;
    EXPECT_TRUE(is_one_line(r.err)) << "stderr is not one line: " << r.err;
    EXPECT_EQ(r.err.rfind("olvexmerge: error: ", 0), 0u) << r.err;
    for (const std::string& part : message) {
        EXPECT_NE(r.err.find(expand(part, ws)), std::string::npos) << "no \"" << expand(part, ws) << "\" in: " << r.err;
    }
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(run.tmp_left.empty()) << "left in TMPDIR: " << run.tmp_left.front();
}

}  // namespace olvex::testing
