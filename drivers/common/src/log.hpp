// The process-wide logging facility: debug records go to standard error as
// "DEBUG:root:<message>" once the command has switched debug logging on; otherwise nothing is
// shown and messages are not even built.
#pragma once

#include <string_view>

#include "olvex/export.h"

OLVEX_BEGIN_NAMESPACE
namespace log {

/// Shows debug records from now on (the command's -v/--verbose).
void enable_debug() noexcept;

bool debug_enabled() noexcept;

/// Writes one debug record of the root logger, if debug records are shown.
void debug(std::string_view message);

/// Builds the message only when debug records are shown.
template <typename MakeMessage>
void debug_with(MakeMessage&& make) {
    if (debug_enabled()) debug(make());
}

}  // namespace log
OLVEX_END_NAMESPACE
