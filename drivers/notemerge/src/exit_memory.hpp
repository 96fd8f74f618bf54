// Memory left to the end of the process. A program that exits right after its merge says so
// once (leave_to_exit); the merge then hands the trees it would free last to a list that is
// never freed, instead of freeing them node by node while the program is about to drop them
// anyway. Without that call (a library caller, a long-lived process) everything is freed as
// usual. What is kept stays reachable from the list, so leak checkers see no leak.
#pragma once

#include <memory>

#include "olvex/export.h"

OLVEX_BEGIN_NAMESPACE
namespace exit_memory {

/// From now on, release() keeps what it is given until the process ends.
void leave_to_exit() noexcept;

/// Whether leave_to_exit was called.
bool left_to_exit() noexcept;

/// Takes `p` into the list; false (and `p` left as it is) when the list is full.
bool keep(void* p) noexcept;

/// Frees `object` now, or keeps it until the process ends once leave_to_exit was called.
template <typename T>
void release(std::unique_ptr<T> object) noexcept {
    if (object && left_to_exit() && keep(object.get())) static_cast<void>(object.release());
}

}  // namespace exit_memory
OLVEX_END_NAMESPACE
