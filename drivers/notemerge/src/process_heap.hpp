// How the allocator of a program that runs one merge and exits grows its heaps. Three threads
// build the three trees side by side; when malloc takes its room from the system a page or a
// chunk at a time, each step (mmap, mprotect, brk) takes the process's memory map for writing
// and stalls the other threads' page faults meanwhile. A program says so once, before it
// starts its threads (set_for_one_merge); a library caller's allocator is left as it is.
#pragma once

#include "olvex/export.h"

OLVEX_BEGIN_NAMESPACE
namespace process_heap {

/// Tunes the process's malloc (glibc's) for one large merge: blocks up to 2 MiB (the trees'
/// arena chunks among them) come from the heaps, never from mappings of their own, and a heap
/// grows by 64 MiB at a time (a thread's heap is made usable whole when it is made), so that
/// reading the three versions changes the memory map a few dozen times rather than thousands.
/// Room not yet touched costs no memory. Does nothing with another C library.
void set_for_one_merge() noexcept;

/// After the versions are read: heaps grow and shrink in glibc's usual steps again, so that
/// memory freed at a heap's top while merging leaves the process. Does nothing unless
/// set_for_one_merge was called.
void versions_read() noexcept;

}  // namespace process_heap
OLVEX_END_NAMESPACE
