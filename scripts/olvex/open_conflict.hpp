// Finding the three versions of a conflicted notebook: git's index stages of the file (inside
// a merge, rebase, cherry-pick, revert or stash pop that stopped on it), or three files named
// on the command line (outside git).
#pragma once

#include <optional>
#include <string>

#include "resolution.hpp"

namespace olvex::front {

/// The three version files named on the command line.
struct NamedVersions {
    std::string base, current, incoming;
};

/// What was found: the pieces of a resolution, or why there is nothing to resolve.
struct Opened {
    std::optional<ResolutionSource> source;
    std::string refusal;
};

/// The conflict of `file` in git's index. Throws olvex::SystemError when git fails (outside a
/// work tree, a file outside it).
Opened open_in_git(const std::string& file);

/// The conflict of three named files, written into `file`. Throws olvex::TypeError naming the
/// option when `file` is one of the three, olvex::SystemError when one cannot be read.
ResolutionSource open_named(const std::string& file, const NamedVersions& named);

}  // namespace olvex::front
