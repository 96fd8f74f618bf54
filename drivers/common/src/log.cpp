/*
 * A one-way atomic flag, off at start, gates the debug lines; relaxed order suffices because it
 * publishes no other data.
 */
#include "log.hpp"

#include <atomic>
#include <cstdio>
#include <string>

OLVEX_BEGIN_NAMESPACE
namespace log {

namespace {
std::atomic<bool> g_debug{false};
}

void enable_debug() noexcept { g_debug.store(true, std::memory_order_relaxed); }

bool debug_enabled() noexcept { return g_debug.load(std::memory_order_relaxed); }

void debug(std::string_view message) {
    if (!debug_enabled()) return;
    std::string line = "DEBUG:root:";
    line.append(message);
    line.push_back('\n');
    // One call per record, since stdio locks the stream per call and threads could otherwise
    // interleave.
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace log
OLVEX_END_NAMESPACE
