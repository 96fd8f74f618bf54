/*
 * Counts the CPUs in the process's affinity mask, with the standard library's count as the
 * fallback.
 */
#include "allowed_cpus.hpp"

#include <sched.h>

#include <algorithm>
#include <thread>

OLVEX_BEGIN_NAMESPACE

unsigned allowed_cpus() noexcept {
    unsigned cpus = 0;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) cpus = static_cast<unsigned>(CPU_COUNT(&set));
    if (cpus == 0) cpus = std::thread::hardware_concurrency();
    // hardware_concurrency may itself return 0.
    return std::max(cpus, 1u);
}

OLVEX_END_NAMESPACE
