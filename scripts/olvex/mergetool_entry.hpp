// The merge tool entry that olvex register writes beside the merge driver, so that
// `git mergetool --tool=<name>` walks a notebook's conflicts through olvex mergetool: the
// config entries mergetool.<name>.cmd and mergetool.<name>.trustExitCode (git stages the
// file when the tool exits with 0, and leaves it unmerged otherwise).
#pragma once

#include <string>
#include <string_view>

#include "config_scope.hpp"
#include "registration.hpp"

namespace olvex::front {

/// How every command line this program writes for the tool ends: git's shell sets MERGED to
/// the conflicted file's path.
inline constexpr std::string_view kMergetoolArguments = "mergetool -- \"$MERGED\"";

/// The command line for the olvex program at `program`.
std::string mergetool_command_line(std::string_view program);

/// Sets the entries for the running olvex program, adding a line to `outcome` per change. An
/// entry of that name that this program did not write is left alone, and `outcome` says so.
void register_mergetool(Scope scope, const std::string& name, Outcome& outcome);

/// Removes mergetool.<name> when this program wrote it.
void unregister_mergetool(Scope scope, const std::string& name, Outcome& outcome);

}  // namespace olvex::front
