// olvexdiff: compares two notebook files and prints their diff (the result of diff_dicts) on
// standard output in the notebook text form, followed by one line feed. "-" for one of the
// files reads that side from standard input. Exit status: 0 after a diff, 1 when a file
// cannot be read or the diff fails, 2 on a usage error.
#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "allowed_cpus.hpp"
#include "cli_support.hpp"
#include "olvex/errors.hpp"
#include "olvex/json/reader.hpp"
#include "olvex/json/writer.hpp"
#include "olvex/notediff/diff.hpp"
#include "olvex/version.hpp"
#include "olvexdiff/parts_read.hpp"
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

// A regular file of kMapFrom bytes or more is parsed straight from a read-only mapping of it:
// its bytes are not copied into fresh memory first (filling fresh pages was a good part of the
// reading's time). Where the process may run on several CPUs, a big notebook's cells are read
// in parts on several threads (parts_read.hpp), from further mappings of the file. Should
// another program shorten the file while it is read, touching the lost pages raises SIGBUS;
// the handler turns that into the usual one-line error and exit status 1, nothing having been
// written yet. A mapping's slot is published only once its message is in place.
constexpr std::size_t kMapFrom = std::size_t{1} << 20;

using olvex::diffcli::MappedSpan;
using olvex::diffcli::kMaxParts;

// Per side (PREV, CURRENT): the whole file's mapping, then its parts'.
constexpr std::size_t kSpansPerSide = 1 + kMaxParts;
MappedSpan mapped_spans[2 * kSpansPerSide];
std::string bus_messages[2];  // the whole line written on SIGBUS

extern "C" void on_bus_error(int, siginfo_t* info, void*) {
    const char* at = static_cast<const char*>(info->si_addr);
    for (const MappedSpan& m : mapped_spans) {
        const char* begin = m.begin.load();
        if (begin != nullptr && at >= begin && at < m.end.load()) {
            const std::string* message = m.message.load();
            [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, message->data(), message->size());
            ::_exit(1);
        }
    }
    ::signal(SIGBUS, SIG_DFL);  // not a mapped input's: the fault happens again, with the default action
}

void catch_bus_errors() {
    struct sigaction action {};
    action.sa_sigaction = on_bus_error;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, nullptr);
}

// The parts each side's file is read in: half the CPUs the process may run on, each side
// having its own thread already.
unsigned parts_per_side() noexcept { return std::clamp(olvex::allowed_cpus() / 2, 1u, kMaxParts); }

// The document of a big regular file, read from a mapping; none for other files (and where
// no mapping can be had), which json::read_file reads, with its own errors.
std::optional<olvex::json::Value> read_mapped(const std::string& path, int side) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct Close {
        int fd;
        ~Close() { ::close(fd); }
    } close_fd{fd};
    struct stat st {};
    const bool big = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) >= kMapFrom;
    const auto size = static_cast<std::size_t>(st.st_size);
    if (!big) return std::nullopt;
    // The line for SIGBUS is made before the mapping, which is published with it.
    const std::string& message = bus_messages[side];
    bus_messages[side] = "olvexdiff: error: " +
                         olvex::cli::one_line(path + ": cannot read: the file was shortened while it was read") + "\n";
    void* mapping = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapping == MAP_FAILED) return std::nullopt;
    const std::span<MappedSpan> spans(mapped_spans + side * kSpansPerSide, kSpansPerSide);
    const olvex::diffcli::PublishedMapping published(mapping, size, spans[0], message);
    const std::string_view text(published.data(), size);
    if (auto in_parts = olvex::diffcli::parse_in_parts(text, fd, parts_per_side(), spans.subspan(1), message)) {
        return in_parts;
    }
    try {
        return olvex::json::parse(text);
    } catch (const olvex::EncodingError& e) {
        throw olvex::EncodingError(path + ": " + e.what());
    } catch (const olvex::ParseError& e) {
        throw olvex::ParseError(path + ": " + e.what());
    }
}

// The notebook document in `path` ("-": standard input); errors begin with the file's name.
olvex::json::Value read_document(const std::string& path, int side) {
    std::optional<olvex::json::Value> mapped;
    if (path != "-") mapped = read_mapped(path, side);
    olvex::json::Value document = mapped ? std::move(*mapped)
                                  : path == "-" ? read_stdin()
                                                : olvex::json::read_file(path);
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

    catch_bus_errors();
    // The heaps (the main one and each thread's) grow in steps of 32 MiB rather than by what
    // each allocation lacks: every step is a system call that takes the process's memory map
    // for writing, which stalls the page faults of all the threads that read the parts (with
    // the default steps that made them three times slower). The steps are address space
    // only: pages are still had as they are touched.
    ::mallopt(M_TOP_PAD, 32 << 20);
    try {
        // The two files are read side by side, CURRENT on a thread of its own. When both fail,
        // PREV's error is the one reported, as when they are read one after the other.
        // Where no thread can be had (a process limit), they are read one after the other.
        olvex::json::Value prev, current;
        std::exception_ptr current_error;
        const auto read_current = [&] {
            try {
                current = read_document(current_path, 1);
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
            prev = read_document(prev_path, 0);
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
        olvex::json::write_fd_in_parts(kept[2], STDOUT_FILENO);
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
