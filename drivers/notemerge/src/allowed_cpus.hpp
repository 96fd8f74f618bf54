// The number of CPUs the process may run on, which sizes the merge's threads.
#pragma once

#include "olvex/export.h"

OLVEX_BEGIN_NAMESPACE

/// The CPUs this process may run on (taskset, a container's cpuset), not the machine's; the
/// machine's where the affinity cannot be read, and at least one.
unsigned allowed_cpus() noexcept;

OLVEX_END_NAMESPACE
