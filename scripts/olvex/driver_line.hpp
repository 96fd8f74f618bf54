// The command line that git runs for a notebook: the driver program, then its four options
// bound to git's placeholders.
//
// git first replaces the placeholders (%O, %A, %B, %P; "%%" gives one '%'), then hands the
// line to the shell. %O, %A and %B become names of temporary files in the work tree's top
// folder; %P becomes the file's path already in single quotes, so it must stand unquoted, and
// "--file-path=%P" keeps a path that begins with '-' from being read as an option.
#pragma once

#include <string>
#include <string_view>

namespace olvex::front {

/// The placeholder part of every driver line this program writes.
inline constexpr std::string_view kDriverArguments =
    "--base-file=%O --current-file=%A --incoming-file=%B --file-path=%P";

/// `text` as one word of the POSIX shell: as it is when it holds only harmless characters,
/// otherwise in single quotes with each single quote written as '\''.
std::string shell_quote(std::string_view text);

/// `text` with every '%' doubled, so that git's placeholder expansion gives it back unchanged.
std::string escape_placeholders(std::string_view text);

/// The whole driver line for the program at `driver_path`.
std::string driver_line(std::string_view driver_path);

}  // namespace olvex::front
