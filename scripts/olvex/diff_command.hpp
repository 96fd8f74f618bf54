// `olvex diff`: what changed between two versions of a notebook, cell by cell, in the terminal
// or as a page (--html). The versions are files, standard input, git objects (REV:PATH), paths
// in revisions (REV [REV2] -- PATH...), or what git hands an external diff (--external).
#pragma once

#include <CLI/CLI.hpp>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace olvex::front {

class DiffCommand {
public:
    /// Adds the subcommand "diff" to `app`, for the help.
    explicit DiffCommand(CLI::App& app);

    /// Whether the command line is a diff's. Its words are parsed by run() alone, which sees
    /// where "--" stands (the parser keeps no trace of it, and refuses it after a positional).
    static bool called(int argc, char** argv) { return argc > 1 && std::string_view(argv[1]) == "diff"; }
    DiffCommand(const DiffCommand&) = delete;
    DiffCommand& operator=(const DiffCommand&) = delete;

    /// Runs it on the whole command line. The exit status: 0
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
    Options help_;  // bound for the help only
};

}  // namespace olvex::front
