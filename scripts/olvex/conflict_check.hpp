// The check for conflicts a merge left in a notebook: cell and parameter names that carry a
// conflict prefix ("<<< " or ">>> "), and cell sources that still hold the marker lines of a
// conflicting region ("<<<<<<< ", "=======", ">>>>>>> ", "|||||||").
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "olvex/json/value.hpp"

namespace olvex::front {

/// One leftover conflict: what holds it ("cell 3 \"load\"", "parameter \"rate\"") and what it is.
struct Conflict {
    std::string where;
    std::string what;
};

/// Whether `line` (without its line end) is a marker line of a conflicting region. The
/// separator counts only as a whole line, so that a heading underline of '=' longer than it
/// does not; find_conflicts counts a separator only inside a region.
bool is_marker_line(std::string_view line) noexcept;

/// Which marker line `line` is (None when it is none): the start of the current side
/// ("<<<<<<< "), the start of the ancestor's lines ("|||||||"), the separator ("=======") or
/// the end of the incoming side (">>>>>>> ").
enum class Marker { None, Current, Base, Separator, Incoming };
Marker marker_of(std::string_view line) noexcept;

/// Which conflict marks a cell or parameter name carries.
enum class NameMark { None, Current, Incoming, Both };
NameMark name_mark(std::string_view name) noexcept;

/// Every leftover conflict of `notebook`, cells first in their order, then parameters.
/// Throws olvex::TypeError or olvex::KeyError when `notebook` is not a notebook document.
std::vector<Conflict> find_conflicts(const json::Value& notebook);

}  // namespace olvex::front
