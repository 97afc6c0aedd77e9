#include "foundation/allocator_tuning.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>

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

}  // namespace
