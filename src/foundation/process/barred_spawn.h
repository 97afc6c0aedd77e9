#pragma once
// Starts a child program that can start no process of its own: before it runs, the system is
// told to refuse it every fork, vfork and clone but a thread's, whatever program it runs and
// whatever it calls later (setsid, setpgid, a new session: there is nothing to move). Threads
// end with their process, so nothing the child starts outlives it, also after the program has
// gone. Where the system cannot refuse, the child is not started.

#include <sys/types.h>

namespace qm::detail {

struct BarredSpawn {
    const char* path = nullptr;
    char* const* argv = nullptr;
    char* const* envp = nullptr;
    // Put on child::kChannelFd, and on child::kSharedFd when not -1; both above 4 here. Input
    // from /dev/null, output on the error output, no other descriptor, and a process group of
    // its own, so that a terminal's keys reach the program, which ends its children itself.
    int channel = -1;
    int shared = -1;
};

// Why a child was not started: `error` from the system, and whether it was the bar that failed
// (else the program could not be run).
struct SpawnFailure {
    int error = 0;
    bool barring = false;
};

// The child's id, or -1 with the reason in `*failure`.
pid_t spawnBarred(const BarredSpawn& what, SpawnFailure* failure);

}  // namespace qm::detail
