// Git's diff for notebooks, set up beside the merge driver by `olvex register`:
//   diff.<name>.textconv   '<olvex>' show --text     git diff, git log -p and git show
//                                                    line-diff the readable form
//   diff.<name>.xfuncname  ^[^ \t].*$                hunk headers name the cell a change is in
//   diff.<name>.command    '<olvex>' diff --external --   only with --diff=external: git diff
//                                                    (and log -p --ext-diff) print the cell view
//   difftool.<name>.cmd    '<olvex>' diff --html --open ...   git difftool --tool=<name>
// and the line "<pattern> diff=<name>" in the scope's attributes file. --diff=none leaves git's
// diff alone. Entries of those names that olvex did not write are left alone: the whole
// registration is refused before any change.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "registration.hpp"

namespace olvex::front {

enum class GitDiff { Textconv, External, None };

/// "textconv", "external", "none"; olvex::TypeError naming "--diff" otherwise.
GitDiff parse_git_diff(std::string_view text);

/// Registers the merge driver (register_driver) and git's diff for notebooks as `mode` says,
/// naming the olvex program at `olvex_path` (empty: this program).
Outcome register_with_git_diff(const Registration& registration, GitDiff mode, const std::string& olvex_path = {});

/// Takes away the merge driver (unregister_driver) and the diff set up by olvex.
Outcome unregister_with_git_diff(Scope scope, const std::string& name);

/// Prints how git shows the changes of notebooks: the textconv, external diff and difftool
/// entries that are in effect for `name`.
void print_git_diff_status(std::ostream& out, const std::string& name);

}  // namespace olvex::front
