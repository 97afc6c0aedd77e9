#pragma once
// What a limited child process of the program (the PDF engine, the spreadsheet reader) does
// for itself: the limits the operating system then enforces, its end with the program, and the
// exit that tells the program which limit it met. Plain POSIX and the standard library, so
// that a child program builds it without the rest of foundation.

#include <sys/types.h>

#include <cstddef>

namespace qm::child {

// The descriptor a child reads its requests from and writes its answers to.
inline constexpr int kChannelFd = 3;
// Where a child finds the memory it shares with the program, when it is given one.
inline constexpr int kSharedFd = 4;

// How a child that met a limit ends, so the program can say which.
inline constexpr int kExitOutOfMemory = 86;  // an allocation failed under the memory limit
inline constexpr int kExitOutOfTime = 87;    // the processor time limit came

// No core file; the address space to `memoryMb` (none when 0, or under the address
// sanitizer, which reserves far more); processor time to `cpuSeconds` (none when 0), at which
// the process ends with kExitOutOfTime. Also makes an uncaught allocation failure end it with
// kExitOutOfMemory rather than an abort.
void applyLimits(long memoryMb, long cpuSeconds);

// The child ends with the program: the parent-death signal, a parent already gone (by its id),
// and the program's end of the channel closing while the child is busy and cannot read.
void endWithParent(pid_t parent, int channel);

// Whole reads and writes on the channel; false when the peer has gone (never SIGPIPE).
bool readExactly(int fd, void* into, std::size_t n);
bool sendAll(int fd, const void* bytes, std::size_t n);
// sendAll with the descriptor `pass` given to the peer beside the first of the bytes (none when
// it is -1).
bool sendWithDescriptor(int fd, const void* bytes, std::size_t n, int pass);

}  // namespace qm::child
