/*
 * Sets a child's limits, ties its life to its parent and channel, and moves exact byte counts over
 * the socket. A limit that is met becomes an exit code, which ChildEnd::ofStatus on the program's
 * side turns back into a reason. The transfer loops carry on after short transfers and interrupts;
 * false means the channel failed or closed, possibly with part of the bytes already moved.
 */
#include "foundation/process/child_side.h"

#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#define QM_CHILD_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QM_CHILD_ASAN 1
#endif
#endif

namespace qm::child {

namespace {

// An allocation that fails under the limit and is caught nowhere ends the child as out of
// memory, which the program then says in words, not as an abort.
[[noreturn]] void onTerminate() {
    // With no exception in flight, or one of another type, control falls through to abort, which
    // the program reports as a crash.
    if (const std::exception_ptr e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::bad_alloc&) {
            std::_Exit(kExitOutOfMemory);
        } catch (...) {
        }
    }
    std::abort();
}

void onProcessorTime(int) {
    std::_Exit(kExitOutOfTime);
}

}  // namespace

void applyLimits(long memoryMb, long cpuSeconds) {
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);  // a crash leaves no core of a user's document
    std::set_terminate(onTerminate);
#ifndef QM_CHILD_ASAN
    // Address sanitizer reserves far more address space than such a limit allows, so its builds
    // run without one.
    if (memoryMb > 0) {
        const rlim_t bytes = rlim_t(memoryMb) * 1024 * 1024;
        rlimit limit{bytes, bytes};
        if (setrlimit(RLIMIT_AS, &limit) != 0) std::perror("child: setrlimit");
    }
#else
    (void)memoryMb;
#endif
    if (cpuSeconds > 0) {
        // The soft limit sends SIGXCPU, which ends the process with its own code; the hard
        // one, a little later, kills it should that not run.
        struct sigaction action = {};
        action.sa_handler = onProcessorTime;
        sigaction(SIGXCPU, &action, nullptr);
        // With cpuSeconds 10, SIGXCPU comes at 10 s and SIGKILL at 12 s; ofStatus then sees at
        // least 10000 ms used and still reports outOfTime.
        rlimit limit{rlim_t(cpuSeconds), rlim_t(cpuSeconds + 2)};
        if (setrlimit(RLIMIT_CPU, &limit) != 0) std::perror("child: setrlimit");
    }
}

void endWithParent(pid_t parent, int channel) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A parent that died before the prctl call sends no death signal, but the child has a new
    // parent by then, which this check sees.
    if (parent > 0 && ::getppid() != parent) std::_Exit(0);
    std::thread([channel] {
        for (;;) {
            // POLLIN is left out, so requests waiting to be read neither wake this thread nor are
            // taken from the reader.
            pollfd p{channel, POLLRDHUP, 0};
            const int ready = ::poll(&p, 1, -1);
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0 || (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL))) break;
        }
        std::_Exit(0);
    }).detach();
}

bool readExactly(int fd, void* into, std::size_t n) {
    auto* at = static_cast<char*>(into);
    while (n > 0) {
        const ssize_t got = ::recv(fd, at, n, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        at += got;
        n -= std::size_t(got);
    }
    return true;
}

bool sendAll(int fd, const void* bytes, std::size_t n) {
    const auto* at = static_cast<const char*>(bytes);
    while (n > 0) {
        const ssize_t put = ::send(fd, at, n, MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        at += put;
        n -= std::size_t(put);
    }
    return true;
}

bool sendWithDescriptor(int fd, const void* bytes, std::size_t n, int pass) {
    // On a stream socket a descriptor needs at least one byte to travel with.
    if (pass < 0 || n == 0) return sendAll(fd, bytes, n);
    iovec io{const_cast<void*>(bytes), n};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr m{};
    m.msg_iov = &io;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&m);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &pass, sizeof pass);
    ssize_t put;
    do {
        put = ::sendmsg(fd, &m, MSG_NOSIGNAL);
    } while (put < 0 && errno == EINTR);
    if (put <= 0) return false;
    // The descriptor went with the first part, so the rest follows as plain bytes and it is not
    // passed twice.
    return sendAll(fd, static_cast<const char*>(bytes) + put, n - std::size_t(put));
}

}  // namespace qm::child
