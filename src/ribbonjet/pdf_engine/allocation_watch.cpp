#include "allocation_watch.h"

#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <initializer_list>

#include "foundation/process/child_side.h"

#if defined(__SANITIZE_ADDRESS__)
#define QM_ENGINE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QM_ENGINE_ASAN 1
#endif
#endif

namespace {

volatile std::sig_atomic_t failed = 0;

// A fault or abort right after an allocation failed is that failure's end (the PDF engine
// aborts, or uses the null it was given): the engine ends as out of memory. Any other is the
// crash it is.
void onFault(int signal) {
    if (failed) std::_Exit(qm::child::kExitOutOfMemory);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

[[maybe_unused]] const bool watching = [] {
    for (const int s : {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGTRAP, SIGFPE}) {
        struct sigaction action = {};
        action.sa_handler = onFault;
        action.sa_flags = SA_RESETHAND;
        sigaction(s, &action, nullptr);
    }
    return true;
}();

}  // namespace

namespace qm::pdf_engine {

void resetAllocationFailed() {
    failed = 0;
}

bool allocationFailed() {
    return failed != 0;
}

}  // namespace qm::pdf_engine

#ifndef QM_ENGINE_ASAN
// The C library's allocator, seen by every library of the engine through this process's own
// definitions; what fails is noted. The sanitiser brings its own.
extern "C" {
void* __libc_malloc(std::size_t n) noexcept;
void* __libc_calloc(std::size_t count, std::size_t n) noexcept;
void* __libc_realloc(void* p, std::size_t n) noexcept;

void* malloc(std::size_t n) noexcept {
    void* p = __libc_malloc(n);
    if (!p && n) failed = 1;
    return p;
}

void* calloc(std::size_t count, std::size_t n) noexcept {
    void* p = __libc_calloc(count, n);
    if (!p && count && n) failed = 1;
    return p;
}

void* realloc(void* old, std::size_t n) noexcept {
    void* p = __libc_realloc(old, n);
    if (!p && n) failed = 1;
    return p;
}

// The PDF engine maps its own pools; one refused for want of address space is noted too.
void* mmap64(void* at, std::size_t n, int prot, int flags, int fd, off64_t offset) noexcept {
    const long p = ::syscall(SYS_mmap, at, n, prot, flags, fd, offset);
    if (p == -1) {
        if (errno == ENOMEM) failed = 1;
        return MAP_FAILED;
    }
    return reinterpret_cast<void*>(p);
}

void* mmap(void* at, std::size_t n, int prot, int flags, int fd, off_t offset) noexcept {
    return mmap64(at, n, prot, flags, fd, offset);
}
}
#endif
