// Conflict regions: which side of a conflicting region each source line belongs to, for
// highlighting. The marker lines are those that `olvex check` reports (conflict_check.hpp).
#pragma once

#include <string_view>
#include <vector>

namespace olvex::view {

enum class Region { Plain, Marker, Current, Base, Incoming };

/// One Region per line of `lines`. A region opens at a "<<<<<<< " line and closes at the
/// ">>>>>>> " line after it; lines of an unclosed region count as inside it, a stray marker is
/// a marker and the lines around it stay plain.
std::vector<Region> conflict_regions(const std::vector<std::string_view>& lines);

}  // namespace olvex::view
