// olvexmerge: the merge driver that git runs for a notebook changed on both branches.
// Options in, one call to merge_files, exit status out. The options of git mode (see
// olvexmerge/git_mode.hpp) each switch one behaviour on; without them the command exits 0
// whatever the merge marked and writes the notebook in its one-line form.
#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "cli_support.hpp"
#include "cleanup.hpp"
#include "exit_memory.hpp"
#include "log.hpp"
#include "olvex/errors.hpp"
#include "olvexmerge/git_mode.hpp"
#include "option_values.hpp"
#include "process_heap.hpp"
#include "olvex/version.hpp"

namespace {

// Both print_help and usage_error print this text, on standard output and standard error
// respectively. It is kept by hand, so an option added in main has to be added here as well.
constexpr const char* kUsage =
    "usage: olvexmerge [-h] [--version] --current-file CURRENT_FILE --base-file BASE_FILE\n"
    "                  --incoming-file INCOMING_FILE [--file-path FILE_PATH] [-v]\n"
    "                  [--conflict-status] [--keep-layout] [--text-fallback] [--summary]\n"
    "                  [--marker-size N] [--ancestor-label LABEL] [--current-label LABEL]\n"
    "                  [--incoming-label LABEL] [--source-merge {git,in-process}]\n";

constexpr const char* kDescription =
    "Incorporates changes that lead from the <base-file> to <incoming-file> into <current-file>.";

// The parser's own help is switched off in main, so nothing checks this list against the options
// registered there.
void print_help() {
    std::cout << kUsage << "\n"
              << kDescription << "\n\n"
              << "options:\n"
              << "  -h, --help            show this help message and exit\n"
              << "  --version             show the program's version and exit\n"
              << "  --current-file CURRENT_FILE\n"
              << "  --base-file BASE_FILE\n"
              << "  --incoming-file INCOMING_FILE\n"
              << "  --file-path FILE_PATH\n"
              << "  -v, --verbose\n"
              << "\n"
              << "git mode (olvex register writes these options into the driver line):\n"
              << "  --conflict-status     exit with status 1 when the merged notebook holds a conflict\n"
              << "  --keep-layout         write the merged notebook in the current file's layout\n"
              << "  --text-fallback       merge a file that is not a pipeline notebook as text, as git\n"
              << "                        does without a driver\n"
              << "  --summary             write one line on standard error: what the merge took and\n"
              << "                        what is left to resolve\n"
              << "  --marker-size N       the text merge's conflict marker size (git's %L)\n"
              << "  --ancestor-label LABEL, --current-label LABEL, --incoming-label LABEL\n"
              << "                        the text merge's conflict labels (git's %S, %X, %Y)\n"
              << "  --source-merge {git,in-process}\n"
              << "                        how cell sources that both sides edited are merged: by\n"
              << "                        `git merge-file` (the default), or in the process where\n"
              << "                        that gives git's result (docs/source-merge.md)\n";
}

// Returns the status instead of ending the process, so each caller in main has to return its
// result. Status 2 keeps a bad command line apart from 1, which stands for conflicts and failed
// merges.
int usage_error(const std::string& message) {
    std::cerr << kUsage << "olvexmerge: error: " << olvex::cli::one_line(message) << "\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    olvex::driver::DriverOptions opts;
    CLI::App app{kDescription, "olvexmerge"};
    app.set_help_flag();  // help is printed by print_help, in the layout above
    bool help = false, version = false;
    std::optional<std::string> marker_size;
    app.add_flag("-h,--help", help);
    app.add_flag("--version", version);
    const auto last_wins = CLI::MultiOptionPolicy::TakeLast;
    app.add_option("--current-file", opts.current_file)->multi_option_policy(last_wins);
    app.add_option("--base-file", opts.base_file)->multi_option_policy(last_wins);
    app.add_option("--incoming-file", opts.incoming_file)->multi_option_policy(last_wins);
    app.add_option("--file-path", opts.file_path)->multi_option_policy(last_wins);
    app.add_flag("-v,--verbose", opts.verbose);
    app.add_flag("--conflict-status", opts.git.conflict_status);
    app.add_flag("--keep-layout", opts.git.keep_layout);
    app.add_flag("--text-fallback", opts.git.text_fallback);
    app.add_flag("--summary", opts.git.summary);
    app.add_option("--marker-size", marker_size)->multi_option_policy(last_wins);
    app.add_option("--ancestor-label", opts.git.ancestor_label)->multi_option_policy(last_wins);
    app.add_option("--current-label", opts.git.current_label)->multi_option_policy(last_wins);
    app.add_option("--incoming-label", opts.git.incoming_label)->multi_option_policy(last_wins);
    std::string source_merge = "git";
    app.add_option("--source-merge", source_merge)->check(CLI::IsMember({"git", "in-process"}))->multi_option_policy(last_wins);

    const std::vector<std::string> args(argv + 1, argv + argc);
    if (const auto option = olvex::cli::option_without_value(app, args)) {
        return usage_error("argument " + *option + ": expected one argument");
    }
    try {
        app.parse(olvex::cli::parser_arguments(args));
    } catch (const CLI::ParseError& e) {
        return usage_error(e.what());
    }
    if (help) {
        print_help();
        return 0;
    }
    if (version) {
        std::cout << "olvexmerge " << olvex::kVersion << "\n";
        return 0;
    }
    // Required options are checked here rather than by the parser, so that -h and --version
    // work on their own.
    for (const auto& [name, count] : {std::pair{"--current-file", app.count("--current-file")},
                                      std::pair{"--base-file", app.count("--base-file")},
                                      std::pair{"--incoming-file", app.count("--incoming-file")}}) {
        if (count == 0) return usage_error(std::string("the following argument is required: ") + name);
    }
    if (marker_size) {
        try {
            opts.git.marker_size = olvex::driver::marker_size_value(*marker_size);
        } catch (const olvex::TypeError& e) {
            return usage_error(e.what());
        }
    }

    if (source_merge == "in-process") opts.source_merger = olvex::SourceMerger::InProcess;
    if (opts.verbose) olvex::log::enable_debug();
    opts.destination_path = opts.file_path && !opts.file_path->empty() ? *opts.file_path : opts.current_file;
    // A signal mid-merge removes the source merge's temporary directory and the half-written
    // merged file before it ends the process. A file size limit makes the write fail with
    // EFBIG (reported like a full disk) instead of killing the process with SIGXFSZ.
    olvex::cleanup::remove_on_signals();
    std::signal(SIGXFSZ, SIG_IGN);
    // The process ends once the merged file is in place: the trees of the merge are left to
    // the exit rather than freed node by node. The library frees everything as usual; the
    // scratch files and the merged file are cleaned up exactly as before.
    olvex::exit_memory::leave_to_exit();
    // The three versions are read on threads side by side: their heaps grow in large steps
    // (process_heap.hpp), not a page at a time.
    olvex::process_heap::set_for_one_merge();
    try {
        return olvex::driver::run_merge(opts);
    } catch (const std::bad_alloc&) {
        std::cerr << "olvexmerge: error: out of memory\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "olvexmerge: error: " << olvex::cli::one_line(e.what()) << "\n";
        return 1;
    }
}
