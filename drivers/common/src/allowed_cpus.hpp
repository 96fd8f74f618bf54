// The number of CPUs the process may run on, which sizes the threads of the merge, the
// writer and olvexdiff's reading (header only, like ordered_map.hpp: each user keeps its copy).
#pragma once

#include <sched.h>

#include <algorithm>
#include <thread>

#include "olvex/export.h"

OLVEX_BEGIN_NAMESPACE

/// The CPUs this process may run on (taskset, a container's cpuset), not the machine's; the
/// machine's where the affinity cannot be read, and at least one.
inline unsigned allowed_cpus() noexcept {
    unsigned cpus = 0;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) cpus = static_cast<unsigned>(CPU_COUNT(&set));
    if (cpus == 0) cpus = std::thread::hardware_concurrency();
    return std::max(cpus, 1u);
}

OLVEX_END_NAMESPACE
