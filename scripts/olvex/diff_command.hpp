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
    /// Adds the subcommand "diff" to `app`. Its words are parsed again by run(), which sees
    /// where "--" stood (the parser itself keeps no trace of it).
    explicit DiffCommand(CLI::App& app);
    DiffCommand(const DiffCommand&) = delete;
    DiffCommand& operator=(const DiffCommand&) = delete;

    bool chosen() const { return sub_->parsed(); }
    /// Runs it, given the whole command line (to see where "--" stood). The exit status: 0
    /// compared (with --exit-code: and no difference), 1 with --exit-code and a difference,
    /// 2 usage error, 3 failure.
    int run(int argc, char** argv) const;

    struct Options {
        std::vector<std::string> args;
        std::string output, color = "auto", title;
        bool html = false, open = false, external = false, changed_only = false, exit_code = false;
        int context = 3;
        std::size_t max_nodes = 500;
    };

private:
    CLI::App* sub_;
    Options parsed_;  // what the first parse bound (unused: run() parses again)
};

}  // namespace olvex::front
