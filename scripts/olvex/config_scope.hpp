// Scope: where a registration lives (this repository, the user, the system), and what git
// says about each: its config option and its attributes file.
#pragma once

#include <string>

namespace olvex::front {

enum class Scope { Repository, User, System };

/// The `git config` option that selects the scope ("--local", "--global", "--system").
const char* config_option(Scope scope) noexcept;

/// How the scope is named in messages ("repository config", "user config", "system config").
const char* config_name(Scope scope) noexcept;

/// The attributes file of the scope, as git finds it: the work tree's .gitattributes; the
/// user's core.attributesFile, else $XDG_CONFIG_HOME/git/attributes (~/.config when unset);
/// the system's attributes file of the installed git. Throws olvex::SystemError when there is
/// none (outside a work tree, say).
std::string attributes_path(Scope scope);

/// The top folder of the current work tree; olvex::SystemError outside one.
std::string work_tree_top();

}  // namespace olvex::front
