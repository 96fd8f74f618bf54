// olvexdiff: compares two notebook files and prints their diff (the result of diff_dicts) on
// standard output in the notebook text form, followed by one line feed. "-" for one of the
// files reads that side from standard input. Exit status: 0 after a diff, 1 when a file
// cannot be read or the diff fails, 2 on a usage error.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "cli_support.hpp"
#include "olvex/errors.hpp"
#include "olvex/json/reader.hpp"
#include "olvex/json/writer.hpp"
#include "olvex/notediff/diff.hpp"
#include "olvex/version.hpp"
#include "option_values.hpp"

namespace {

constexpr const char* kUsage = "usage: olvexdiff [-h] [--version] PREV CURRENT\n";

constexpr const char* kDescription =
    "Compares the notebook PREV with the notebook CURRENT and prints every code cell and every\n"
    "pipeline parameter of either, marked \"added\", \"removed\", \"modified\" or \"unchanged\",\n"
    "as one line of JSON followed by a line feed.";

void print_help() {
    std::cout << kUsage << "\n"
              << kDescription << "\n\n"
              << "positional arguments:\n"
              << "  PREV        the previous notebook file ('-' for standard input)\n"
              << "  CURRENT     the current notebook file ('-' for standard input)\n\n"
              << "options:\n"
              << "  -h, --help  show this help message and exit\n"
              << "  --version   show the program's version and exit\n";
}

int usage_error(const std::string& message) {
    std::cerr << kUsage << "olvexdiff: error: " << olvex::cli::one_line(message) << "\n";
    return 2;
}

// All of standard input, parsed; errors begin with "<stdin>".
olvex::json::Value read_stdin() {
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            throw olvex::SystemError(std::string("<stdin>: cannot read: ") + std::strerror(errno));
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    try {
        return olvex::json::parse(text);
    } catch (olvex::Error& e) {
        e.add_context("<stdin>");
        throw;
    }
}

// The notebook document in `path` ("-": standard input); errors begin with the file's name.
olvex::json::Value read_document(const std::string& path) {
    olvex::json::Value document = path == "-" ? read_stdin() : olvex::json::read_file(path);
    if (!document.is_object()) {
        throw olvex::TypeError(path == "-" ? "<stdin>" : path,
                               std::string("is not a notebook: its JSON document is ") +
                                   olvex::json::kind_name(document.kind()) + ", not an object");
    }
    return document;
}

void write_line_feed() {
    for (;;) {
        if (::write(STDOUT_FILENO, "\n", 1) == 1) return;
        if (errno != EINTR) throw olvex::SystemError(std::string("cannot write: ") + std::strerror(errno));
    }
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{kDescription, "olvexdiff"};
    app.set_help_flag();  // help is printed by print_help, in the layout above
    bool help = false, version = false;
    std::string prev_path, current_path;
    app.add_flag("-h,--help", help);
    app.add_flag("--version", version);
    app.add_option("PREV", prev_path);
    app.add_option("CURRENT", current_path);

    if (const auto option = olvex::cli::option_without_value(app, std::vector<std::string>(argv + 1, argv + argc))) {
        return usage_error("argument " + *option + ": expected one argument");
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return usage_error(e.what());
    }
    if (help) {
        print_help();
        return 0;
    }
    if (version) {
        std::cout << "olvexdiff " << olvex::kVersion << "\n";
        return 0;
    }
    // Checked here rather than by the parser, so that -h and --version work on their own.
    if (app.count("PREV") == 0) return usage_error("the following arguments are required: PREV, CURRENT");
    if (app.count("CURRENT") == 0) return usage_error("the following argument is required: CURRENT");
    if (prev_path == "-" && current_path == "-") {
        return usage_error("standard input ('-') can be read for one side only");
    }

    try {
        // The two files are read side by side, CURRENT on a thread of its own. When both fail,
        // PREV's error is the one reported, as when they are read one after the other.
        // Where no thread can be had (a process limit), they are read one after the other.
        olvex::json::Value prev, current;
        std::exception_ptr current_error;
        const auto read_current = [&] {
            try {
                current = read_document(current_path);
            } catch (...) {
                current_error = std::current_exception();
            }
        };
        std::thread current_reader;
        try {
            current_reader = std::thread(read_current);
        } catch (const std::system_error&) {
            // no thread: CURRENT is read after PREV, below
        }
        try {
            prev = read_document(prev_path);
        } catch (...) {
            if (current_reader.joinable()) current_reader.join();
            throw;
        }
        if (current_reader.joinable()) {
            current_reader.join();
        } else {
            read_current();
        }
        if (current_error) std::rethrow_exception(current_error);

        // The trees (and the diff, which shares their nodes) are left to the end of the process
        // on purpose: freeing them node by node would take a fifth of the run for memory that
        // the exit returns anyway. They stay reachable from `kept`, so leak checkers are quiet.
        static olvex::json::Value* kept = nullptr;
        kept = new olvex::json::Value[3]{prev, current, olvex::diff_dicts(prev, current)};
        olvex::json::write_fd(kept[2], STDOUT_FILENO);
        write_line_feed();
    } catch (const std::bad_alloc&) {
        std::cerr << "olvexdiff: error: out of memory\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "olvexdiff: error: " << olvex::cli::one_line(e.what()) << "\n";
        return 1;
    }
    return 0;
}
