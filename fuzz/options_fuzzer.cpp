// Fuzz target of what the programs read of their command lines before the parser does, and of
// the driver line `olvex status` reads back. The input is split at NUL bytes into arguments
// for a program shaped like olvexmerge and olvex (valued options, flags, short clusters,
// subcommands). Properties: an option reported without its value is one of the arguments (or
// a short option of one); when none is reported, the parser never takes one of the program's
// options as a value given in the separate form; the reversed arguments parse or are refused
// with CLI11's own error; reading the driver line never fails.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "olvex/driver_mode.hpp"
#include "option_values.hpp"

namespace {

[[noreturn]] void broken(const std::string& what) {
    std::fprintf(stderr, "property broken: %s\n", what.c_str());
    std::abort();
}

struct Program {
    CLI::App app{"fuzz", "prog"};
    std::vector<std::string> values{8};
    bool flags[4] = {};
    std::vector<std::string> files;
    Program() {
        app.add_option("--current-file", values[0])->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        app.add_option("--file-path", values[1])->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        app.add_option("-m,--marker-size", values[2])->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        app.add_flag("-v,--verbose", flags[0]);
        app.add_flag("-s,--summary", flags[1]);
        auto* reg = app.add_subcommand("register");
        reg->add_option("-n,--name", values[3])->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        reg->add_flag("--plain", flags[2]);
        auto* check = app.add_subcommand("check");
        check->add_option("FILE", files);
        check->add_flag("--name", flags[3]);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    olvex::front::describe(olvex::front::flags_of(input));

    std::vector<std::string> args;
    for (std::size_t start = 0; start <= input.size() && args.size() < 64;) {
        const std::size_t end = std::min(input.find('\0', start), input.size());
        args.emplace_back(input.substr(start, end - start));
        start = end + 1;
    }

    Program p;
    const auto missing = olvex::cli::option_without_value(p.app, args);
    if (missing) {
        bool found = false;
        for (const std::string& a : args) {
            found = found || a == *missing || (missing->size() == 2 && a.size() > 1 && a[0] == '-' && a[1] != '-' &&
                                               a.find((*missing)[1]) != std::string::npos);
        }
        if (!found) broken("reported " + *missing + ", which no argument names");
        return 0;
    }
    try {
        p.app.parse(olvex::cli::parser_arguments(args));
    } catch (const CLI::ParseError&) {
        return 0;
    }
    // Parsed: every value taken in the separate form was no option.
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "--") break;
        if ((args[i] == "--current-file" || args[i] == "--file-path" || args[i] == "--marker-size") &&
            olvex::cli::names_option(p.app, args[i + 1])) {
            broken("the parser took " + args[i + 1] + " as the value of " + args[i]);
        }
    }
    return 0;
}
