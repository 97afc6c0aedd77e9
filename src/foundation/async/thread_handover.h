#pragma once
// Where work passes from one thread to another through Qt's thread pools and futures. Qt
// orders the two sides with its own locks, which a ThreadSanitizer build (-DQM_SANITIZE=thread)
// cannot see, as Qt is not built with it: there these marks tell it; elsewhere they are nothing.

#if defined(__SANITIZE_THREAD__)
#define QM_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QM_THREAD_SANITIZER 1
#endif
#endif

#ifdef QM_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

namespace qm {

// What a thread did before handOver(at) happens before what another does after takeOver(at).
inline void handOver([[maybe_unused]] const void* at) {
#ifdef QM_THREAD_SANITIZER
    __tsan_release(const_cast<void*>(at));
#endif
}

inline void takeOver([[maybe_unused]] const void* at) {
#ifdef QM_THREAD_SANITIZER
    __tsan_acquire(const_cast<void*>(at));
#endif
}

// The first and the last capture of a job handed to a pool. Qt copies the job into its task
// on the calling thread and moves it out on the worker, both in capture order: the last mark
// hands over what the captures before it hold, the first takes it before any is read.
class PoolJobMark {
public:
    PoolJobMark() { pass(); }
    PoolJobMark(const PoolJobMark&) { pass(); }
    PoolJobMark(PoolJobMark&&) noexcept { pass(); }
    PoolJobMark& operator=(const PoolJobMark&) {
        pass();
        return *this;
    }
    PoolJobMark& operator=(PoolJobMark&&) noexcept {
        pass();
        return *this;
    }
    ~PoolJobMark() = default;

private:
    static void pass() {
        // One place for every job: a job's captures have no address both threads know
        // before they are read.
        static const char jobs = 0;
        takeOver(&jobs);
        handOver(&jobs);
    }
};

}  // namespace qm
