// The command line that git runs for a notebook: the driver program, then its four options
// bound to git's placeholders, and in git mode the options that make the driver answer git as
// git's own merge would.
//
// git first replaces the placeholders (%O, %A, %B, %L, %P; "%%" gives one '%'), then hands the
// line to the shell. %O, %A and %B become names of temporary files in the work tree's top
// folder; %P becomes the file's path already in single quotes, so it must stand unquoted, and
// "--file-path=%P" keeps a path that begins with '-' from being read as an option. %S, %X and
// %Y (the names git gives the three versions in its conflict labels) are quoted like %P by the
// gits that know them; older ones leave them as they are, and the driver then uses labels of
// its own.
#pragma once

#include <string>
#include <string_view>

namespace olvex::front {

/// The placeholder part of every driver line this program writes.
inline constexpr std::string_view kDriverArguments =
    "--base-file=%O --current-file=%A --incoming-file=%B --file-path=%P";

/// The options of git mode, after the placeholder part.
inline constexpr std::string_view kGitModeArguments =
    "--conflict-status --keep-layout --text-fallback --summary "
    "--marker-size=%L --ancestor-label=%S --current-label=%X --incoming-label=%Y "
    "--source-merge=in-process";

/// Which driver line a registration writes: the plain one, or the one of git mode.
enum class DriverMode { Plain, Git };

/// `text` as one word of the POSIX shell: as it is when it holds only harmless characters,
/// otherwise in single quotes with each single quote written as '\''.
std::string shell_quote(std::string_view text);

/// `text` with every '%' doubled, so that git's placeholder expansion gives it back unchanged.
std::string escape_placeholders(std::string_view text);

/// The whole plain driver line for the program at `driver_path`.
std::string driver_line(std::string_view driver_path);

/// The whole driver line of `mode` for the program at `driver_path`.
std::string driver_line(std::string_view driver_path, DriverMode mode);

}  // namespace olvex::front
