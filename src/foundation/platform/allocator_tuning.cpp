#include "foundation/platform/allocator_tuning.h"

#include <cstdlib>  // defines __GLIBC__ on the GNU C library
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qm::AllocatorTuning {

bool keepFreedMemoryForReuse() {
#if defined(__GLIBC__)
    // 32 MiB is the largest block the library lets come from the heap. Setting the values
    // also stops its sliding thresholds, whose trim level a template of pictures soon passes.
    constexpr int kMmapThreshold = 32 << 20;
    constexpr int kTrimThreshold = 256 << 20;
    // Every thread that allocates would get a heap of its own (eight a core), each keeping its
    // freed blocks: a print job's drawings on the picture pool and the shared pool held a
    // hundred MB more than one heap's worth. Two heaps keep the window's thread apart from most
    // of the workers' allocations; freed blocks are reused across threads.
    constexpr int kHeaps = 2;
    return mallopt(M_MMAP_THRESHOLD, kMmapThreshold) == 1 &&
           mallopt(M_TRIM_THRESHOLD, kTrimThreshold) == 1 && mallopt(M_ARENA_MAX, kHeaps) == 1;
#else
    return false;
#endif
}

bool releaseFreeMemory() {
#if defined(__GLIBC__)
    return malloc_trim(0) == 1;
#else
    return false;
#endif
}

}  // namespace qm::AllocatorTuning
