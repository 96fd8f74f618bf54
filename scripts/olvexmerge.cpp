// olvexmerge: the merge driver that git runs for a notebook changed on both branches.
// Options in, one call to merge_files, exit status out.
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
#include "log.hpp"
#include "cleanup.hpp"
#include "olvex/notemerge/merge.hpp"
#include "olvex/version.hpp"

namespace {

constexpr const char* kUsage =
    "usage: olvexmerge [-h] [--version] --current-file CURRENT_FILE --base-file BASE_FILE\n"
    "                  --incoming-file INCOMING_FILE [--file-path FILE_PATH] [-v]\n";

constexpr const char* kDescription =
    "Incorporates changers that lead from the <base-file> to <incoming-file> into <current-file>.";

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
              << "  -v, --verbose\n";
}

struct Options {
    std::string current_file, base_file, incoming_file;
    std::optional<std::string> file_path;
    bool verbose = false;
};

}  // namespace

int main(int argc, char** argv) {
    Options opts;
    CLI::App app{kDescription, "olvexmerge"};
    app.set_help_flag();  // help is printed by print_help, in the layout above
    bool help = false, version = false;
    app.add_flag("-h,--help", help);
    app.add_flag("--version", version);
    const auto last_wins = CLI::MultiOptionPolicy::TakeLast;
    app.add_option("--current-file", opts.current_file)->multi_option_policy(last_wins);
    app.add_option("--base-file", opts.base_file)->multi_option_policy(last_wins);
    app.add_option("--incoming-file", opts.incoming_file)->multi_option_policy(last_wins);
    auto* file_path = app.add_option("--file-path", opts.file_path)->multi_option_policy(last_wins);
    app.add_flag("-v,--verbose", opts.verbose);
    (void)file_path;

    // "--option=" gives the option an empty value; the parser only takes that when the empty
    // value comes as an argument of its own.
    std::vector<std::string> args;
    for (int i = argc - 1; i >= 1; --i) {
        const std::string arg = argv[i];
        if (arg.size() > 3 && arg.compare(0, 2, "--") == 0 && arg.find('=') == arg.size() - 1) {
            args.emplace_back();
            args.push_back(arg.substr(0, arg.size() - 1));
        } else {
            args.push_back(arg);
        }
    }
    try {
        app.parse(args);  // CLI11 takes the arguments in reverse order
    } catch (const CLI::ParseError& e) {
        std::cerr << kUsage << "olvexmerge: error: " << olvex::cli::one_line(e.what()) << "\n";
        return 2;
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
        if (count == 0) {
            std::cerr << kUsage << "olvexmerge: error: the following argument is required: " << name << "\n";
            return 2;
        }
    }

    if (opts.verbose) olvex::log::enable_debug();
    const std::string destination_path =
        opts.file_path && !opts.file_path->empty() ? *opts.file_path : opts.current_file;
    // A signal mid-merge removes the source merge's temporary directory and the half-written
    // merged file before it ends the process. A file size limit makes the write fail with
    // EFBIG (reported like a full disk) instead of killing the process with SIGXFSZ.
    olvex::cleanup::remove_on_signals();
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        olvex::merge_files(opts.base_file, opts.current_file, opts.incoming_file, destination_path);
    } catch (const std::bad_alloc&) {
        std::cerr << "olvexmerge: error: out of memory\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "olvexmerge: error: " << olvex::cli::one_line(e.what()) << "\n";
        return 1;
    }
    return 0;
}
