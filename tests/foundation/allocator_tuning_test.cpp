#include "foundation/platform/allocator_tuning.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

[[maybe_unused]] long minorFaults() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

// A block of a picture's size, freed and asked for again, comes back without touching fresh
// pages: a template opened twice does not pay twice.
TEST(AllocatorTuningTest, FreedLargeBlocksAreReused) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer brings its own allocator";
#elif defined(__GLIBC__)
    ASSERT_TRUE(qm::AllocatorTuning::keepFreedMemoryForReuse());
    constexpr std::size_t kBytes = 20u << 20;
    void* first = std::malloc(kBytes);
    ASSERT_NE(first, nullptr);
    std::memset(first, 1, kBytes);
    // Keeps the compiler from dropping the writes to a block that is freed next.
    asm volatile("" : : "r"(first) : "memory");
    std::free(first);

    const long before = minorFaults();
    auto* again = static_cast<char*>(std::malloc(kBytes));
    ASSERT_NE(again, nullptr);
    std::memset(again, 2, kBytes);
    const long faults = minorFaults() - before;
    EXPECT_EQ(again[kBytes - 1], 2);
    std::free(again);
    EXPECT_LT(faults, 64) << "a 20 MiB block touched " << faults << " fresh pages";
#else
    GTEST_SKIP() << "no allocator settings on this C library";
#endif
}

long residentAnonymousKb() {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "RssAnon: %ld", &kb) == 1) break;
    std::fclose(status);
    return kb;
}

// What the start-up freed while the program keeps freed memory goes back once it is idle.
TEST(AllocatorTuningTest, FreeHeapPagesGoBackOnRequest) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer brings its own allocator";
#elif defined(__GLIBC__)
    ASSERT_TRUE(qm::AllocatorTuning::keepFreedMemoryForReuse());
    // Blocks below the mapping threshold live in the heap; a last one stays in use above them,
    // so the top of the heap cannot shrink and only the pages between can go.
    std::vector<void*> blocks;
    for (int i = 0; i < 256; ++i) {
        void* block = std::malloc(128u << 10);
        ASSERT_NE(block, nullptr);
        std::memset(block, 1, 128u << 10);
        blocks.push_back(block);
    }
    void* kept = std::malloc(64);
    ASSERT_NE(kept, nullptr);
    for (void* block : blocks) std::free(block);
    const long before = residentAnonymousKb();
    ASSERT_GT(before, 0);
    EXPECT_TRUE(qm::AllocatorTuning::releaseFreeMemory());
    const long after = residentAnonymousKb();
    std::free(kept);
    // 32 MiB were free; most of it is no longer resident.
    EXPECT_LT(after, before - 16 * 1024) << before << " kB before, " << after << " kB after";
#else
    GTEST_SKIP() << "no allocator settings on this C library";
#endif
}

}  // namespace
