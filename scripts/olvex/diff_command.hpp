// `olvex diff`: what changed between two versions of a notebook, cell by cell, in the terminal
// or as a page (--html). The versions are files, standard input, git objects (REV:PATH), paths
// in revisions (REV [REV2] -- PATH...), or what git hands an external diff (--external).
#pragma once

#include <CLI/CLI.hpp>
#include <cstddef>
#include <string>
#include <vector>

namespace olvex::front {

class DiffCommand {
public:
    /// Adds the subcommand "diff" to `app`.
    explicit DiffCommand(CLI::App& app);
    DiffCommand(const DiffCommand&) = delete;
    DiffCommand& operator=(const DiffCommand&) = delete;

    bool chosen() const { return sub_->parsed(); }
    /// Runs it, given the whole command line (to see where "--" stood). The exit status: 0
    /// compared (with --exit-code: and no difference), 1 with --exit-code and a difference,
    /// 2 usage error, 3 failure.
    int run(int argc, char** argv) const;

private:
    CLI::App* sub_;
    std::vector<std::string> args_;
    std::string output_, color_ = "auto", title_;
    bool html_ = false, open_ = false, external_ = false, changed_only_ = false, exit_code_ = false;
    int context_ = 3;
    std::size_t max_nodes_;
};

}  // namespace olvex::front
