#include "foundation/process/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <stdexcept>
#include <vector>

#include "foundation/process/barred_spawn.h"
#include "foundation/process/child_side.h"

extern char** environ;

namespace qm {

namespace {

// The children started and not yet reaped, so that the program's exit can end them. A child
// leaves the set in the same step that reaps it, so its id is never signalled after it may
// have been given to another process.
std::mutex& livingMutex() {
    static auto* m = new std::mutex;
    return *m;
}
std::set<pid_t>& living() {
    static auto* s = new std::set<pid_t>;
    return *s;
}
// Counts the endAll calls, under livingMutex.
unsigned& endRound() {
    static unsigned round = 0;
    return round;
}

// Every child's start and the highest peak sampled of any, under livingMutex.
ChildProcess::Children& childrenSeen() {
    static ChildProcess::Children seen;
    return seen;
}

// The processor time from the reaped child's own accounting. Its peak memory is not taken
// from there: a child shares the program's memory until it runs its own program, and the
// system keeps that high-water mark as the child's.
void takeTime(const rusage& r, ChildProcess::Usage& usage) {
    usage.cpuMs = std::int64_t(r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000 +
                  (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1000;
}

bool reapedNow(pid_t pid, int* status, ChildProcess::Usage& usage) {
    const std::lock_guard lock(livingMutex());
    rusage r{};
    if (::wait4(pid, status, WNOHANG, &r) != pid) return false;
    living().erase(pid);
    takeTime(r, usage);
    return true;
}

void killAndReap(pid_t pid, ChildProcess::Usage& usage) {
    {
        const std::lock_guard lock(livingMutex());
        living().erase(pid);
        ::kill(pid, SIGKILL);
    }
    rusage r{};
    if (::wait4(pid, nullptr, 0, &r) == pid) takeTime(r, usage);
}

// The child's own high-water mark of resident memory (VmHWM), while it runs.
std::int64_t residentPeakKb(pid_t pid) {
    char path[40];
    std::snprintf(path, sizeof path, "/proc/%d/status", int(pid));
    FILE* f = std::fopen(path, "re");
    if (!f) return 0;
    char line[128];
    long long kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmHWM: %lld kB", &kb) == 1) break;
    std::fclose(f);
    return kb;
}

void notePeak(std::int64_t kb) {
    const std::lock_guard lock(livingMutex());
    childrenSeen().peakKb = std::max(childrenSeen().peakKb, kb);
}

// The folder of built child programs, for programs of the build tree; under livingMutex.
QString& builtFolder() {
    static auto* folder = new QString;
    return *folder;
}

bool isExecutable(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

}  // namespace

ChildCancel::ChildCancel() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

ChildCancel::~ChildCancel() {
    if (fd_ >= 0) ::close(fd_);
}

void ChildCancel::cancel() {
    if (cancelled_.exchange(true)) return;
    // Wakes a wait for an answer; without the descriptor the flag is seen at the next wake-up.
    if (fd_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(fd_, &one, sizeof one);
    }
}

ChildEnd ChildEnd::ofStatus(int status, std::int64_t cpuMs, int cpuSeconds) {
    ChildEnd end;
    if (WIFEXITED(status)) {
        end.code = WEXITSTATUS(status);
        end.why = end.code == child::kExitOutOfMemory ? Why::outOfMemory
                  : end.code == child::kExitOutOfTime ? Why::outOfTime
                                                      : Why::finished;
    } else if (WIFSIGNALED(status)) {
        end.signal = WTERMSIG(status);
        // The program's own kills are never reaped through here. A SIGKILL is not taken for
        // the memory limit: an allocation past that fails inside the child, which says so. The
        // system kills a child at its hard processor limit, past the soft one.
        const bool pastTime = cpuSeconds > 0 && cpuMs >= std::int64_t(cpuSeconds) * 1000;
        switch (end.signal) {
            case SIGXCPU:
                end.why = Why::outOfTime;
                break;
            case SIGKILL:
                end.why = pastTime ? Why::outOfTime : Why::killed;
                break;
            case SIGTERM:
            case SIGINT:
            case SIGHUP:
            case SIGQUIT:
                end.why = Why::ended;
                break;
            default:
                end.why = Why::crashed;
                break;
        }
    }
    return end;
}

QString ChildEnd::text(int memoryMb) const {
    switch (why) {
        case Why::finished:
            return QStringLiteral("it exited with code %1").arg(code);
        case Why::outOfMemory:
            return QStringLiteral("it needed more memory than its limit of %1 MB").arg(memoryMb);
        case Why::outOfTime:
            return QStringLiteral("it ran past its processor time limit");
        case Why::killed:
            return QStringLiteral("it was killed from outside");
        case Why::ended:
            return QStringLiteral("it was ended from outside (%1)")
                .arg(QString::fromLocal8Bit(strsignal(signal)));
        case Why::crashed:
            return QStringLiteral("it crashed (%1)").arg(QString::fromLocal8Bit(strsignal(signal)));
        case Why::unknown:
            break;
    }
    return QStringLiteral("it closed its channel");
}

ChildProcess::~ChildProcess() {
    finish();
}

void ChildProcess::finish() {
    if (pid_ <= 0) return;
    ::close(fd_);
    fd_ = -1;
    for (int i = 0; i < 50; ++i) {
        if (reapedNow(pid_, nullptr, usage_)) {
            pid_ = -1;
            return;
        }
        QThread::msleep(4);
    }
    killAndReap(pid_, usage_);
    pid_ = -1;
}

bool ChildProcess::alive() {
    if (pid_ <= 0) return false;
    bool ended = false;
    {
        const std::lock_guard lock(livingMutex());
        ended = round_ != endRound();
    }
    if (ended) {
        stop();
        return false;
    }
    if (!reapedNow(pid_, nullptr, usage_)) return true;
    ::close(fd_);
    pid_ = -1;
    fd_ = -1;
    return false;
}

void ChildProcess::endAll() {
    const std::lock_guard lock(livingMutex());
    ++endRound();
    for (pid_t pid : living()) ::kill(pid, SIGKILL);
}

QString ChildProcess::program(const char* name) {
    const QString beside = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")))
                               .absoluteDir()
                               .filePath(QString::fromLatin1(name));
    if (isExecutable(beside)) return beside;
    QString folder;
    {
        const std::lock_guard lock(livingMutex());
        folder = builtFolder();
    }
    if (folder.isEmpty()) return {};
    const QString built = QDir(folder).filePath(QString::fromLatin1(name));
    return isExecutable(built) ? built : QString();
}

void ChildProcess::useBuiltPrograms(const QString& folder) {
    const std::lock_guard lock(livingMutex());
    builtFolder() = folder;
}

void ChildProcess::start(const QString& program, const QList<QByteArray>& args, int shared) {
    finish();
    const auto failed = [&](int error) {
        return std::runtime_error("cannot start " + program.toStdString() + ": " +
                                  std::strerror(error));
    };
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) throw failed(errno);
    // The child's end is moved above the standard descriptors first, so that putting it on
    // the channel's number always clears its close-on-exec flag.
    const int childEnd = ::fcntl(pair[1], F_DUPFD_CLOEXEC, 10);
    const int error = errno;
    ::close(pair[1]);
    if (childEnd < 0) {
        ::close(pair[0]);
        throw failed(error);
    }
    // Moved above the standard descriptors and the channel first, as the channel's end is.
    const int sharedEnd = shared >= 0 ? ::fcntl(shared, F_DUPFD_CLOEXEC, 10) : -1;
    QByteArray path = QFile::encodeName(program);
    QList<QByteArray> held = args;
    std::vector<char*> argv{path.data()};
    for (QByteArray& a : held) argv.push_back(a.data());
    argv.push_back(nullptr);
    const detail::BarredSpawn what{path.constData(), argv.data(), environ, childEnd, sharedEnd};
    detail::SpawnFailure failure;
    pid_t pid = -1;
    {
        const std::lock_guard lock(livingMutex());
        pid = detail::spawnBarred(what, &failure);
        if (pid > 0) {
            living().insert(pid);
            ++childrenSeen().started;
        }
        round_ = endRound();
    }
    ::close(childEnd);
    if (sharedEnd >= 0) ::close(sharedEnd);
    if (pid <= 0) {
        ::close(pair[0]);
        if (failure.barring)
            throw std::runtime_error("cannot start " + program.toStdString() +
                                     ": the system would not bar it from starting processes (" +
                                     std::strerror(failure.error) + ")");
        throw failed(failure.error);
    }
    pid_ = pid;
    fd_ = pair[0];
    usage_ = {};
    sampled_.invalidate();
}

std::int64_t ChildProcess::cpuMsNow() const {
    if (pid_ <= 0) return 0;
    clockid_t clock;
    timespec t{};
    if (::clock_getcpuclockid(pid_, &clock) != 0 || ::clock_gettime(clock, &t) != 0) return 0;
    return std::int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

void ChildProcess::sample() {
    if (pid_ <= 0) return;
    usage_.peakKb = std::max(usage_.peakKb, residentPeakKb(pid_));
    notePeak(usage_.peakKb);
}

ChildProcess::Children ChildProcess::children() {
    const std::lock_guard lock(livingMutex());
    for (const pid_t pid : living())
        childrenSeen().peakKb = std::max(childrenSeen().peakKb, residentPeakKb(pid));
    return childrenSeen();
}

void ChildProcess::stop() {
    if (pid_ <= 0) return;
    sample();
    killAndReap(pid_, usage_);
    ::close(fd_);
    pid_ = -1;
    fd_ = -1;
}

ChildEnd ChildProcess::reap(int cpuSeconds) {
    int status = 0;
    // The channel closed: the child has ended or is ending. A loaded machine may take a
    // while to finish it; the wait ends as soon as it has.
    for (int i = 0; i < 2500; ++i) {
        if (reapedNow(pid_, &status, usage_)) {
            ::close(fd_);
            pid_ = -1;
            fd_ = -1;
            return ChildEnd::ofStatus(status, usage_.cpuMs, cpuSeconds);
        }
        QThread::msleep(4);
    }
    stop();
    return {};
}

bool ChildProcess::send(const QByteArray& bytes) {
    return child::sendAll(fd_, bytes.constData(), std::size_t(bytes.size()));
}

namespace {

// recv, keeping at most one descriptor passed with the bytes.
ssize_t receive(int fd, void* into, std::size_t n, int* passed) {
    if (!passed) return ::recv(fd, into, n, MSG_DONTWAIT);
    iovec io{into, n};
    alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))];
    msghdr m{};
    m.msg_iov = &io;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    const ssize_t got = ::recvmsg(fd, &m, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (got < 0) return got;
    for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
        const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
            int d;
            std::memcpy(&d, CMSG_DATA(c) + i * sizeof(int), sizeof d);
            if (*passed < 0)
                *passed = d;
            else
                ::close(d);
        }
    }
    return got;
}

}  // namespace

ChildProcess::Got ChildProcess::pump(short events, std::size_t n, const QElapsedTimer& since,
                                     int limitMs, const ChildCancel* cancel,
                                     const std::function<ssize_t(std::size_t done)>& step) {
    std::size_t done = 0;
    while (done < n) {
        if (cancel && cancel->cancelled()) return Got::cancelled;
        const qint64 left = limitMs - since.elapsed();
        if (left <= 0) return Got::late;
        // The child's peak memory is looked at every so often while it works: once it has
        // ended, the system no longer says.
        if (!sampled_.isValid() || sampled_.elapsed() >= kSampleMs) {
            sample();
            sampled_.start();
            if (watch_ && !watch_()) return Got::late;
        }
        pollfd p[2] = {{fd_, events, 0}, {cancel ? cancel->fd() : -1, POLLIN, 0}};
        const int ready = ::poll(p, 2, int(std::min<qint64>(left, kSampleMs)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return Got::closed;
        if (ready == 0) continue;  // the deadline, or the next look at the child's memory
        if (p[1].revents != 0) return Got::cancelled;
        const ssize_t moved = step(done);
        if (moved < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (moved <= 0) return Got::closed;
        done += std::size_t(moved);
    }
    return Got::all;
}

ChildProcess::Got ChildProcess::send(const void* bytes, std::size_t n, const QElapsedTimer& since,
                                     int limitMs, const ChildCancel* cancel) {
    const auto* from = static_cast<const char*>(bytes);
    return pump(POLLOUT, n, since, limitMs, cancel, [&](std::size_t done) {
        return ::send(fd_, from + done, n - done, MSG_DONTWAIT | MSG_NOSIGNAL);
    });
}

ChildProcess::Got ChildProcess::read(void* into, std::size_t n, const QElapsedTimer& since,
                                     int limitMs, const ChildCancel* cancel, int* passed) {
    auto* to = static_cast<char*>(into);
    return pump(POLLIN, n, since, limitMs, cancel,
                [&](std::size_t done) { return receive(fd_, to + done, n - done, passed); });
}

}  // namespace qm
