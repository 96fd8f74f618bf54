// The check that an option which takes a value got one, before the parser sees the arguments.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "option_values.hpp"

namespace olvex::cli {
namespace {

// A program shaped like olvex: options of its own, and subcommands with options of theirs.
struct Program {
    CLI::App app{"test", "prog"};
    std::string value;
    bool flag = false;
    std::vector<std::string> files;
    Program() {
        app.add_option("--top", value);
        app.add_flag("-v,--verbose", flag);
        auto* reg = app.add_subcommand("register");
        reg->add_option("-n,--name", value);
        reg->add_flag("--plain", flag);
        auto* check = app.add_subcommand("check");
        check->add_option("FILE", files);
        check->add_flag("--name", flag);  // a flag here, an option with a value under register
    }
};

TEST(OptionValues, AnOptionWithoutItsValueIsNamed) {
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> missing;
    };
    const std::vector<Case> cases = {
        {{"--top", "x", "register", "--name", "y"}, std::nullopt},
        {{"--top"}, "--top"},
        {{"--top", "--verbose"}, "--top"},
        {{"--top", "-v"}, "--top"},
        {{"--top", "--"}, "--top"},
        {{"--top=--verbose"}, std::nullopt},  // the joined form carries its value
        {{"--top", "--top=x"}, "--top"},
        {{"--top", "-vx"}, "--top"},          // a cluster beginning with a known flag
        {{"--top", "-"}, std::nullopt},       // standard input
        {{"--top", "-1"}, std::nullopt},      // a negative number
        {{"--top", "-rf.ipynb"}, std::nullopt},  // a file named so: no option of the program
        {{"--top", "--frobnicate"}, std::nullopt},
        {{"register", "--name", "--plain"}, "--name"},
        {{"register", "-n"}, "-n"},
        {{"register", "-n", "-v"}, "-n"},              // an option of the program above
        {{"register", "--name", "--plain=1"}, "--name"},
        {{"register", "-nvalue"}, std::nullopt},
        {{"register", "--name", "check"}, std::nullopt},  // a value, not the subcommand
        {{"check", "--name", "--verbose"}, std::nullopt},  // a flag in this subcommand
        {{"check", "--", "--top"}, std::nullopt},          // after "--" only files
        {{"--name"}, std::nullopt},                        // not an option of the program itself
        {{"--unknown", "--top"}, "--top"},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        Program p;
        std::string shown;
        for (const std::string& a : c.args) shown += " " + a;
        EXPECT_EQ(option_without_value(p.app, c.args), c.missing) << shown;
    }
}

// The parser takes arguments from the back: "--file-path" comes off first, then its empty value.
TEST(OptionValues, ParserArgumentsAreReversedWithEmptyValuesOnTheirOwn) {
    EXPECT_EQ(parser_arguments({"--a", "x", "--file-path=", "--b=c", "--="}),
              (std::vector<std::string>{"--=", "--b=c", "", "--file-path", "x", "--a"}));
}

}  // namespace
}  // namespace olvex::cli
