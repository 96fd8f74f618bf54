#include "process_heap.hpp"

#include <cstdlib>  // defines __GLIBC__ with the C library's own headers

#if defined(__GLIBC__)
#include <malloc.h>
#endif

OLVEX_BEGIN_NAMESPACE
namespace process_heap {

namespace {
bool one_merge = false;  // set_for_one_merge was called
}  // namespace

void set_for_one_merge() noexcept {
#if defined(__GLIBC__)
    // Above a tree's largest arena chunk (1 MiB): the chunks come from the heap of the thread
    // that reads, which glibc otherwise maps one by one.
    constexpr int kFromHeapUpTo = 2 << 20;
    // A thread's heap grows a page at a time past its first room, one mprotect call for each
    // four kilobytes; the pad makes that first room the heap's whole 64 MiB, and is the main
    // heap's step.
    constexpr int kPad = 64 << 20;
    ::mallopt(M_MMAP_THRESHOLD, kFromHeapUpTo);
    ::mallopt(M_TOP_PAD, kPad);
    one_merge = true;
#endif
}

void versions_read() noexcept {
#if defined(__GLIBC__)
    // glibc's own step (128 KiB): what the merge frees from here on at a heap's top goes back
    // to the system, as it would without the large steps.
    constexpr int kDefaultPad = 128 << 10;
    if (one_merge) ::mallopt(M_TOP_PAD, kDefaultPad);
#endif
}

}  // namespace process_heap
OLVEX_END_NAMESPACE
