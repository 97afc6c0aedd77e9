#include "foundation/process/barred_spawn.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>

#include "foundation/process/child_side.h"

namespace qm::detail {

namespace {

#if defined(__x86_64__)
constexpr __u32 kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr __u32 kArch = AUDIT_ARCH_AARCH64;
#else
#error "no process bar for this processor"
#endif

constexpr sock_filter statement(unsigned short code, __u32 k) {
    return {code, 0, 0, k};
}
constexpr sock_filter jumpIf(unsigned short code, __u32 k, unsigned char yes, unsigned char no) {
    return {code, yes, no, k};
}

constexpr unsigned short kLoad = BPF_LD | BPF_W | BPF_ABS;
constexpr unsigned short kReturn = BPF_RET | BPF_K;
constexpr unsigned short kEqual = BPF_JMP | BPF_JEQ | BPF_K;
constexpr __u32 kRefused = SECCOMP_RET_ERRNO | EPERM;

// Every way to a new process refused; threads (clone with CLONE_THREAD) and all else allowed.
const sock_filter kNoProcesses[] = {
    statement(kLoad, offsetof(seccomp_data, arch)),
    jumpIf(kEqual, kArch, 1, 0),
    // A call by another processor's numbers could be anything.
    statement(kReturn, SECCOMP_RET_KILL_PROCESS),
    statement(kLoad, offsetof(seccomp_data, nr)),
#if defined(__x86_64__)
    // The x32 calls, numbered from this bit, which no child uses.
    jumpIf(BPF_JMP | BPF_JGE | BPF_K, __X32_SYSCALL_BIT, 0, 1),
    statement(kReturn, kRefused),
    jumpIf(kEqual, __NR_fork, 0, 1),
    statement(kReturn, kRefused),
    jumpIf(kEqual, __NR_vfork, 0, 1),
    statement(kReturn, kRefused),
#endif
    // clone3 keeps its flags in memory a filter cannot read: "no such call" has the C library
    // fall back to clone, whose flags it can.
    jumpIf(kEqual, __NR_clone3, 0, 1),
    statement(kReturn, SECCOMP_RET_ERRNO | ENOSYS),
    jumpIf(kEqual, __NR_clone, 0, 3),
    statement(kLoad, offsetof(seccomp_data, args[0])),  // the flags' low half: little-endian
    jumpIf(BPF_JMP | BPF_JSET | BPF_K, CLONE_THREAD, 1, 0),
    statement(kReturn, kRefused),
    statement(kReturn, SECCOMP_RET_ALLOW),
};

const sock_fprog kBar{sizeof kNoProcesses / sizeof kNoProcesses[0],
                      const_cast<sock_filter*>(kNoProcesses)};

struct Launch {
    const BarredSpawn* what;
    sigset_t mask;
    rlim_t openMax;
    SpawnFailure failure;
};

[[noreturn]] void failed(Launch* l, bool barring) {
    l->failure = {errno, barring};
    ::_exit(127);
}

// Runs in the child, on the program's memory while the program's thread waits: system calls
// only, nothing that allocates or locks.
#if defined(__clang__) || defined(__SANITIZE_ADDRESS__)
__attribute__((no_sanitize("address")))
#endif
int launch(void* arg) {
    auto* l = static_cast<Launch*>(arg);
    const BarredSpawn& what = *l->what;
    // The program's handlers would run here on its memory: the defaults until the program is
    // replaced. What is ignored stays ignored.
    for (int s = 1; s < NSIG; ++s) {
        struct sigaction a = {};
        if (::sigaction(s, nullptr, &a) != 0 || a.sa_handler == SIG_IGN || a.sa_handler == SIG_DFL)
            continue;
        a = {};
        a.sa_handler = SIG_DFL;
        ::sigaction(s, &a, nullptr);
    }
    if (::setpgid(0, 0) != 0) failed(l, false);
    const int in = ::open("/dev/null", O_RDONLY);
    if (in < 0) failed(l, false);
    if (in != 0 && (::dup2(in, 0) != 0 || ::close(in) != 0)) failed(l, false);
    if (::dup2(2, 1) != 1) failed(l, false);  // stray output never reaches the channel
    if (::dup2(what.channel, child::kChannelFd) != child::kChannelFd) failed(l, false);
    int last = child::kChannelFd;
    if (what.shared >= 0) {
        if (::dup2(what.shared, child::kSharedFd) != child::kSharedFd) failed(l, false);
        last = child::kSharedFd;
    }
    // Whatever else is open here, also what a library opened without close-on-exec, stays.
    if (::close_range(unsigned(last + 1), ~0U, 0) != 0)
        for (rlim_t fd = rlim_t(last + 1); fd < l->openMax; ++fd) ::close(int(fd));
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &kBar) != 0)
        failed(l, true);
    ::sigprocmask(SIG_SETMASK, &l->mask, nullptr);
    ::execve(what.path, what.argv, what.envp);
    failed(l, false);
}

}  // namespace

pid_t spawnBarred(const BarredSpawn& what, SpawnFailure* failure) {
    // The child runs on a stack of its own until its program replaces it.
    constexpr std::size_t kStack = 64 << 10;
    void* stack = ::mmap(nullptr, kStack, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED) {
        *failure = {errno, false};
        return -1;
    }
    Launch l{&what, {}, 1024, {}};
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
        l.openMax = files.rlim_cur;
    // No handler of this process may run in the child before it has set them to the defaults.
    sigset_t all;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &l.mask);
    // Shares this memory and holds this thread until its program runs or it has failed.
    const pid_t pid =
        ::clone(launch, static_cast<char*>(stack) + kStack, CLONE_VM | CLONE_VFORK | SIGCHLD, &l);
    const int error = errno;
    ::pthread_sigmask(SIG_SETMASK, &l.mask, nullptr);
    ::munmap(stack, kStack);
    if (pid < 0) {
        *failure = {error, false};
        return -1;
    }
    if (l.failure.error != 0) {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        *failure = l.failure;
        return -1;
    }
    return pid;
}

}  // namespace qm::detail
