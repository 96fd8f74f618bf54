// Running the built olvexmerge on a workspace, and the checks every failed run must pass.
#pragma once

#include <string>
#include <vector>

#include "program.hpp"
#include "workspace.hpp"

namespace olvex::testing {

/// The built olvexmerge.
std::string olvexmerge_path();

/// What is in the temporary directory `dir`, apart from the pipes of valgrind's gdb server
/// (when the program runs under valgrind).
std::vector<std::string> temp_entries(const std::string& dir);

/// A private TMPDIR for one run, checked empty afterwards (no source-merge directory left).
class PrivateTmp {
public:
    explicit PrivateTmp(bool shared_with_others = false);
    ~PrivateTmp();
    const std::string& path() const { return path_; }
    /// What is in it (see temp_entries).
    std::vector<std::string> left() const { return temp_entries(path_); }

private:
    std::string path_;
};

struct MergeRun {
    RunResult result;
    std::vector<std::string> tmp_left;  // what the run left in its TMPDIR
};

/// Runs olvexmerge on the workspace's three files with `extra` arguments and a private TMPDIR.
MergeRun run_merge(const Workspace& ws, const std::vector<std::string>& extra = {}, RunOptions options = {});

/// `pattern` with {current}, {base}, {incoming} and {dir} replaced by the workspace's paths.
std::string expand(const std::string& pattern, const Workspace& ws);

/// Checks a run that must fail: exit status 1, standard error one line that begins with
/// "olvexmerge: error: " and holds every part of `message` (patterns as for expand), nothing on
/// standard output, and the TMPDIR left empty.
void expect_clean_failure(const MergeRun& run, const Workspace& ws, const std::vector<std::string>& message);

}  // namespace olvex::testing
