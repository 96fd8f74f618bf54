// What git makes of a registration in the current work tree: whether the files of its pattern
// really go to the driver (another attributes line may take precedence and turn it off), and
// whether the repository's .gitattributes still has to be committed.
#pragma once

#include <string>
#include <vector>

#include "registration.hpp"
#include "status.hpp"

namespace olvex::front {

/// The files of `pattern` in the current work tree whose merge attribute, as `git check-attr`
/// reads it, is not `name`: tracked files the pattern matches, and a made-up path of the
/// pattern's shape that stands for files still to come. Paths are relative to the work tree's
/// top; none outside a work tree.
std::vector<FileStatus> turned_off(const std::string& pattern, const std::string& name);

/// Whether the file at `path` (in the current work tree) differs from what HEAD holds, or is
/// not tracked at all.
bool uncommitted(const std::string& path);

/// What to tell after registration `r` (the merge driver and whatever else came with it):
/// a warning per file that another attributes line keeps from the driver (and then no
/// "already registered"), and for a repository a reminder to commit its .gitattributes while
/// it is not committed.
void add_attribute_advice(const Registration& r, Outcome& outcome);

}  // namespace olvex::front
