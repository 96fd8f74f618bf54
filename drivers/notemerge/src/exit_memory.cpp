#include "exit_memory.hpp"

#include <atomic>
#include <cstddef>

OLVEX_BEGIN_NAMESPACE
namespace exit_memory {

namespace {

std::atomic<bool> at_exit{false};
// A program keeps a few objects (the merge state, its result); more are freed as usual.
constexpr std::size_t kSlots = 16;
std::atomic<void*> kept[kSlots];
std::atomic<std::size_t> used{0};

}  // namespace

void leave_to_exit() noexcept { at_exit.store(true, std::memory_order_relaxed); }

bool left_to_exit() noexcept { return at_exit.load(std::memory_order_relaxed); }

bool keep(void* p) noexcept {
    const std::size_t slot = used.fetch_add(1, std::memory_order_relaxed);
    if (slot >= kSlots) return false;
    kept[slot].store(p, std::memory_order_relaxed);
    return true;
}

}  // namespace exit_memory
OLVEX_END_NAMESPACE
