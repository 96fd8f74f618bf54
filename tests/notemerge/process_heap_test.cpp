// The merge program's allocator settings (process_heap.hpp). They hold for the whole process,
// so this test runs in a program of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "process_heap.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define OLVEX_OWN_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
#define OLVEX_OWN_MALLOC 0
#endif
#endif
#ifndef OLVEX_OWN_MALLOC
#define OLVEX_OWN_MALLOC 1
#endif

namespace olvex {
namespace {

TEST(ProcessHeap, ArenaChunksComeFromTheHeapsAndAThreadHeapIsMadeWhole) {
#if !defined(__GLIBC__) || !OLVEX_OWN_MALLOC
    GTEST_SKIP() << "glibc's own malloc only";
#else
    process_heap::set_for_one_merge();

    // A tree's largest arena chunk (1 MiB) is no mapping of its own.
    const std::size_t mapped = mallinfo2().hblks;
    void* volatile chunk = std::malloc(std::size_t{1} << 20);
    EXPECT_EQ(mallinfo2().hblks, mapped);
    std::free(chunk);

    // A reading thread's heap is made usable whole with the thread's first block, rather than
    // a page at a time as the thread's blocks need it.
    const std::size_t heaps = mallinfo2().arena;
    std::size_t grown = 0;
    std::thread([&] {
        void* volatile first = std::malloc(64);
        grown = mallinfo2().arena - heaps;
        std::free(first);
    }).join();
    EXPECT_GE(grown, std::size_t{32} << 20);
#endif
}

TEST(ProcessHeap, OnceTheVersionsAreReadWhatIsFreedAtTheTopLeavesTheProcess) {
#if !defined(__GLIBC__) || !OLVEX_OWN_MALLOC
    GTEST_SKIP() << "glibc's own malloc only";
#else
    process_heap::set_for_one_merge();
    process_heap::versions_read();

    // Blocks the merge makes and lets go of after the reading: the heap they took is given back
    // rather than kept as a step of room in hand.
    constexpr std::size_t kBlocks = 16;
    void* blocks[kBlocks];
    for (void*& b : blocks) b = std::malloc(std::size_t{1} << 20);
    const std::size_t held = mallinfo2().arena;
    for (std::size_t i = kBlocks; i-- > 0;) std::free(blocks[i]);
    EXPECT_LE(mallinfo2().arena + (std::size_t{8} << 20), held);
#endif
}

}  // namespace
}  // namespace olvex
