#pragma once
// A child program of the program's own (the PDF engine, the spreadsheet reader) on a socket
// pair, for work whose time and memory the operating system must bound: the child limits
// itself (child_side.h), the program waits for each answer against a deadline and a cancel,
// stops a child that runs late, and says how one ended in words: which limit it met, never a
// signal number. Every child ends with the program (endAll at exit, and the child's own watch),
// and may start no process of its own (barred_spawn.h): nothing a child starts outlives it.
// Blocking; one thread at a time uses one ChildProcess.

#include <sys/types.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace qm {

// The user's cancel, set from any thread: a wait for a child's answer ends at once.
class ChildCancel {
public:
    ChildCancel();
    ~ChildCancel();
    ChildCancel(const ChildCancel&) = delete;
    ChildCancel& operator=(const ChildCancel&) = delete;

    void cancel();
    bool cancelled() const { return cancelled_.load(); }
    // Readable once cancelled, for a wait beside the child's channel.
    int fd() const { return fd_; }

private:
    std::atomic<bool> cancelled_{false};
    int fd_ = -1;
};

// How a child ended.
struct ChildEnd {
    enum class Why {
        finished,     // exited by itself, `code` set
        outOfMemory,  // an allocation failed under its memory limit
        outOfTime,    // its processor time limit came
        killed,       // SIGKILL from outside: the system's memory killer, or a person
        ended,        // asked to end from outside (SIGTERM, SIGINT, SIGHUP, SIGQUIT)
        crashed,      // a fault of its own (any other signal)
        unknown,      // it closed its channel and could not be waited for
    };
    Why why = Why::unknown;
    int code = 0;
    int signal = 0;

    // `cpuMs`, what the child had run, and `cpuSeconds`, its processor time limit (0: none),
    // tell the kill at the hard limit from one from outside.
    static ChildEnd ofStatus(int status, std::int64_t cpuMs = 0, int cpuSeconds = 0);
    // In words, for the log: "it needed more memory than its limit of 1536 MB".
    QString text(int memoryMb) const;
};

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts `program` with `args`, its end of the channel on child::kChannelFd, its input
    // from /dev/null and its output on its error output; `shared`, when given, is put on
    // child::kSharedFd. No other descriptor of this process reaches it, close-on-exec or not.
    // std::runtime_error when it cannot, also where the system will not bar it from starting
    // processes.
    void start(const QString& program, const QList<QByteArray>& args, int shared = -1);
    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    int channel() const { return fd_; }

    // Whether it is still there: one that ended (killed from outside) is reaped here, and one
    // endAll ended is not used again even before it has gone.
    bool alive();

    enum class Got { all, closed, late, cancelled };
    // Reads n bytes before `limitMs` after `since`, unless the cancel comes first, or the
    // watch says the child is not to go on (late). A descriptor the child passed with them is
    // put in *passed (close-on-exec, the caller's to close) when passed is given and holds -1;
    // any other is closed.
    Got read(void* into, std::size_t n, const QElapsedTimer& since, int limitMs,
             const ChildCancel* cancel, int* passed = nullptr);
    // Looked at every so often while an answer is waited for: false stops the wait as late.
    void setWatch(std::function<bool()> goOn) { watch_ = std::move(goOn); }
    // The processor time the running child has used so far; 0 once it has gone.
    std::int64_t cpuMsNow() const;
    // false when the child has gone.
    bool send(const QByteArray& bytes);
    // Sends n bytes before `limitMs` after `since`, unless the cancel comes first: a child that
    // stops taking them holds no one.
    Got send(const void* bytes, std::size_t n, const QElapsedTimer& since, int limitMs,
             const ChildCancel* cancel);

    // Kills it and waits for it.
    void stop();
    // How it ended, once its channel closed: waits a while for it, then stops it. `cpuSeconds`
    // is the processor time limit it was given (0: none).
    ChildEnd reap(int cpuSeconds = 0);
    // Closes the channel, which ends an idle child by itself, and stops one still busy.
    void finish();

    // What the last child this object ran cost: its processor time once it was reaped, and
    // its peak resident memory as last seen while it was waited for (every 50 ms, and before
    // it is stopped).
    struct Usage {
        std::int64_t peakKb = 0;
        std::int64_t cpuMs = 0;
    };
    const Usage& usage() const { return usage_; }

    // Of every child this process started: how many, and the highest peak resident memory one
    // of them reached, as sampled while each was waited for and, for those still running, now.
    // The process's own peak leaves its children out; benchmarks add this to it.
    struct Children {
        int started = 0;
        std::int64_t peakKb = 0;
    };
    static Children children();

    // Kills every child still running, busy or idle: the program's exit. Any thread.
    static void endAll();
    // `name` beside the running program when it is there and executable; else, in a program
    // that named a folder of built programs, there; else empty.
    static QString program(const char* name);
    // For programs of the build tree that do not sit beside the child programs (tests,
    // benchmarks): the folder they are built in. The program itself never calls it, so it runs
    // only the child programs installed beside it. Before any child starts.
    static void useBuiltPrograms(const QString& folder);

private:
    static constexpr int kSampleMs = 50;
    // Moves n bytes by `step` (what is left from `done`, without blocking) whenever the channel
    // is ready for `events`, within the deadline and until the cancel or the watch.
    Got pump(short events, std::size_t n, const QElapsedTimer& since, int limitMs,
             const ChildCancel* cancel, const std::function<ssize_t(std::size_t done)>& step);
    void sample();

    pid_t pid_ = -1;
    int fd_ = -1;
    // The endAll round the child was started in; one ended by a later round is not used.
    unsigned round_ = 0;
    Usage usage_;
    QElapsedTimer sampled_;
    std::function<bool()> watch_;
};

}  // namespace qm
