#include "ribbonjet/dithers/pdf/pdf_engine_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>

#include "ribbonjet/dithers/pdf/pdf_engine_protocol.h"
#include "ribbonjet/dithers/pdf/pdf_utils.h"

extern char** environ;

namespace rj::dithers {

namespace protocol = pdf_engine;

namespace {

enum class Got { all, closed, late, cancelled };

// Reads n bytes before the deadline, unless the cancel comes first.
Got readBefore(int fd, char* into, std::size_t n, const QElapsedTimer& timer, int limitMs,
               const PdfCallCancel* cancel) {
    while (n > 0) {
        if (cancel && cancel->cancelled()) return Got::cancelled;
        const qint64 left = limitMs - timer.elapsed();
        if (left <= 0) return Got::late;
        pollfd p[2] = {{fd, POLLIN, 0}, {cancel ? cancel->fd() : -1, POLLIN, 0}};
        const int ready = ::poll(p, 2, int(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return Got::closed;
        if (ready == 0) return Got::late;
        if (p[1].revents != 0) return Got::cancelled;
        const ssize_t got = ::recv(fd, into, n, MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (got <= 0) return Got::closed;
        into += got;
        n -= std::size_t(got);
    }
    return Got::all;
}

QString statusText(int status) {
    if (WIFEXITED(status)) return QStringLiteral("it exited with code %1").arg(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        return QStringLiteral("it was ended by signal %1 (%2)")
            .arg(sig)
            .arg(QString::fromLocal8Bit(strsignal(sig)));
    }
    return QStringLiteral("it ended");
}

// The engine processes started and not yet reaped, so that the program's exit can end them.
// A process leaves the set in the same step that reaps it, so its id is never signalled after
// it may have been given to another process.
std::mutex& livingMutex() {
    static auto* m = new std::mutex;
    return *m;
}
std::set<pid_t>& living() {
    static auto* s = new std::set<pid_t>;
    return *s;
}
// Counts the endAll calls, under livingMutex: a process started before the latest one has been
// killed, though it may not have gone yet, and is never handed another call.
unsigned& endRound() {
    static unsigned round = 0;
    return round;
}

// Reaps the process if it has ended; its status then.
bool reapedNow(pid_t pid, int* status) {
    const std::lock_guard lock(livingMutex());
    if (::waitpid(pid, status, WNOHANG) != pid) return false;
    living().erase(pid);
    return true;
}

// Kills the process and waits for it.
void killAndReap(pid_t pid) {
    {
        const std::lock_guard lock(livingMutex());
        living().erase(pid);
        ::kill(pid, SIGKILL);
    }
    ::waitpid(pid, nullptr, 0);
}

bool isExecutable(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

}  // namespace

PdfCallCancel::PdfCallCancel() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

PdfCallCancel::~PdfCallCancel() {
    if (fd_ >= 0) ::close(fd_);
}

void PdfCallCancel::cancel() {
    if (cancelled_.exchange(true)) return;
    // Wakes a call waiting for its answer; without the descriptor the flag is seen at the
    // next wake-up, within the call's limit.
    if (fd_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(fd_, &one, sizeof one);
    }
}

PdfEngineProcess::PdfEngineProcess(PdfEngineLimits limits) : limits_(limits) {}

PdfEngineProcess::~PdfEngineProcess() {
    if (pid_ <= 0) return;
    // A closed channel ends an idle engine by itself; one still busy is stopped.
    ::close(fd_);
    fd_ = -1;
    for (int i = 0; i < 50; ++i) {
        if (reapedNow(pid_, nullptr)) {
            pid_ = -1;
            return;
        }
        QThread::msleep(4);
    }
    killAndReap(pid_);
    pid_ = -1;
}

bool PdfEngineProcess::alive() {
    if (pid_ <= 0) return false;
    bool ended = false;
    {
        const std::lock_guard lock(livingMutex());
        ended = round_ != endRound();
    }
    // Killed by endAll: the signal may not have ended it yet, so it is waited for here.
    if (ended) {
        stop();
        return false;
    }
    if (!reapedNow(pid_, nullptr)) return true;
    ::close(fd_);
    pid_ = -1;
    fd_ = -1;
    return false;
}

void PdfEngineProcess::endAll() {
    const std::lock_guard lock(livingMutex());
    ++endRound();
    for (pid_t pid : living()) ::kill(pid, SIGKILL);
}

QString PdfEngineProcess::program() {
    const QString beside = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")))
                               .absoluteDir()
                               .filePath(QString::fromLatin1(protocol::kProgramName));
    if (isExecutable(beside)) return beside;
#ifdef QM_PDF_ENGINE_BUILD_PATH
    // Programs of this build that are not installed beside it (tests, tools).
    const QString built = QStringLiteral(QM_PDF_ENGINE_BUILD_PATH);
    if (isExecutable(built)) return built;
#endif
    return {};
}

void PdfEngineProcess::start() {
    const QString exe = program();
    if (exe.isEmpty()) {
        throw PdfError(std::string("the PDF engine program ") + protocol::kProgramName +
                       " is missing beside the program");
    }
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        throw PdfError(std::string("cannot start the PDF engine: ") + std::strerror(errno));
    // The engine's end is moved above the standard descriptors first, so that putting it on
    // the channel's number always clears its close-on-exec flag.
    const int engineEnd = ::fcntl(pair[1], F_DUPFD_CLOEXEC, 10);
    ::close(pair[1]);
    if (engineEnd < 0) {
        ::close(pair[0]);
        throw PdfError(std::string("cannot start the PDF engine: ") + std::strerror(errno));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 2, 1);  // stray output never reaches the channel
    posix_spawn_file_actions_adddup2(&actions, engineEnd, protocol::kChannelFd);
    QByteArray path = QFile::encodeName(exe);
    QByteArray flag("--memory-mb");
    QByteArray memory = QByteArray::number(limits_.memoryMb);
    QByteArray parentFlag("--parent");
    QByteArray parent = QByteArray::number(qint64(::getpid()));
    char* argv[] = {path.data(),       flag.data(),   memory.data(),
                    parentFlag.data(), parent.data(), nullptr};
    pid_t pid = -1;
    int rc = 0;
    {
        const std::lock_guard lock(livingMutex());
        rc = ::posix_spawn(&pid, path.constData(), &actions, nullptr, argv, environ);
        if (rc == 0) living().insert(pid);
        round_ = endRound();
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(engineEnd);
    if (rc != 0) {
        ::close(pair[0]);
        throw PdfError("cannot start the PDF engine " + exe.toStdString() + ": " +
                       std::strerror(rc));
    }
    pid_ = pid;
    fd_ = pair[0];
}

void PdfEngineProcess::stop() {
    if (pid_ <= 0) return;
    killAndReap(pid_);
    ::close(fd_);
    pid_ = -1;
    fd_ = -1;
}

QString PdfEngineProcess::reap() {
    int status = 0;
    // The channel closed: the engine has ended or is ending. A loaded machine may take a
    // while to finish it; the wait ends as soon as it has.
    for (int i = 0; i < 2500; ++i) {
        if (reapedNow(pid_, &status)) {
            ::close(fd_);
            pid_ = -1;
            fd_ = -1;
            return statusText(status);
        }
        QThread::msleep(4);
    }
    stop();
    return QStringLiteral("it closed its channel");
}

QByteArray PdfEngineProcess::call(const QByteArray& frame, const QString& what,
                                  const PdfCallCancel* cancel) {
    if (cancel && cancel->cancelled()) throw PdfCancelled();
    if (pid_ <= 0) start();
    const auto fail = [&](const QString& why) {
        return PdfError((what + QStringLiteral(": ") + why).toStdString());
    };
    const auto stopped = [&] { return fail(QStringLiteral("the PDF engine stopped: ") + reap()); };
    const auto late = [&] {
        stop();
        return fail(QStringLiteral("the PDF engine gave no answer within %1 s and was stopped")
                        .arg(limits_.callMs / 1000.0));
    };
    // The engine is stopped mid-call, whatever it does: nothing else ends its page-tree
    // check or a file the engine is stuck in.
    const auto cancelled = [&] {
        stop();
        return PdfCancelled();
    };
    if (!protocol::sendAll(fd_, frame)) throw stopped();
    QElapsedTimer timer;
    timer.start();
    unsigned char header[4];
    switch (readBefore(fd_, reinterpret_cast<char*>(header), 4, timer, limits_.callMs, cancel)) {
        case Got::late:
            throw late();
        case Got::closed:
            throw stopped();
        case Got::cancelled:
            throw cancelled();
        case Got::all:
            break;
    }
    const std::uint32_t n = protocol::frameLength(header);
    if (n > protocol::kMaxFrameBytes) {
        stop();
        throw fail(QStringLiteral("the PDF engine gave an answer too large to take"));
    }
    QByteArray body(qsizetype(n), Qt::Uninitialized);
    switch (readBefore(fd_, body.data(), n, timer, limits_.callMs, cancel)) {
        case Got::late:
            throw late();
        case Got::closed:
            throw stopped();
        case Got::cancelled:
            throw cancelled();
        case Got::all:
            break;
    }
    return body;
}

}  // namespace rj::dithers
