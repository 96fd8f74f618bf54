// What the programs check of their arguments before the parser sees them: that an option which
// takes a value got one. The parser alone would take the next option as the value
// ("--file-path --verbose" gives the path "--verbose").
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace olvex::cli {

/// Whether `arg`, where a value could stand, names one of the options of `app` (or of the apps
/// above it) instead: a long option by its name, with or without "=VALUE"; a short option, or
/// a cluster of short options beginning with one; or "--", the end of the options. Any other
/// argument is a value, also one that begins with '-' ("-", "-1", a file named "-rf.ipynb").
bool names_option(const CLI::App& app, std::string_view arg);

/// The first option of `app`, or of the subcommands the arguments choose, that takes a value
/// and is given in its separate form ("--name VALUE", "-n VALUE") with no value after it: at
/// the end of `args`, or followed by an argument that names an option (names_option). The
/// joined forms ("--name=VALUE", "-nVALUE") always carry their value, and nothing after "--"
/// is looked at. Returns the option as it was written, or nothing.
std::optional<std::string> option_without_value(const CLI::App& app, const std::vector<std::string>& args);

/// The program's arguments (without its name) in the order CLI11's App::parse(std::vector)
/// takes them: reversed, and with "--option=" (an empty value) split in two, since the parser
/// takes an empty value only as an argument of its own.
std::vector<std::string> parser_arguments(const std::vector<std::string>& args);

}  // namespace olvex::cli
