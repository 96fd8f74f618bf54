// Which behaviours of git mode a driver line switches on, read back from the line, and how
// `olvex status` names them.
#pragma once

#include <string>
#include <string_view>

namespace olvex::front {

struct DriverFlags {
    bool conflict_status = false;  // --conflict-status
    bool keep_layout = false;      // --keep-layout
    bool text_fallback = false;    // --text-fallback
    bool summary = false;          // --summary

    bool all() const noexcept { return conflict_status && keep_layout && text_fallback && summary; }
    bool none() const noexcept { return !conflict_status && !keep_layout && !text_fallback && !summary; }
};

/// The git-mode options among the words of `driver_line` (words split at white space).
DriverFlags flags_of(std::string_view driver_line);

/// One line for `olvex status`: "git mode (...)", "plain (...)" or the options of a partial one.
std::string describe(const DriverFlags& flags);

}  // namespace olvex::front
