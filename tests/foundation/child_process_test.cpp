// How a limited child ended, said in words: the limit it met, never a signal number.

#include "foundation/process/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <thread>
#include <vector>

#include "foundation/process/child_side.h"

extern char** environ;

namespace qm {
namespace {

TEST(ChildProcess, EndsAreSaidInWords) {
    const struct {
        const char* script;
        ChildEnd::Why why;
        const char* words;
        int cpuSeconds = 0;
    } cases[] = {
        {"exit 86", ChildEnd::Why::outOfMemory, "needed more memory than its limit of 512 MB"},
        {"kill -XCPU $$", ChildEnd::Why::outOfTime, "processor time limit"},
        {"exit 87", ChildEnd::Why::outOfTime, "processor time limit"},
        // Killed by the system at its hard processor limit, past its soft one (one second of
        // its own time), as the children's limits are set: the limit, not a person, ended it.
        {"exec /usr/bin/python3 -c \"import resource, signal\n"
         "signal.signal(signal.SIGXCPU, signal.SIG_IGN)\n"
         "resource.setrlimit(resource.RLIMIT_CPU, (1, 2))\n"
         "while True: pass\"",
         ChildEnd::Why::outOfTime, "processor time limit", 1},
        {"kill -KILL $$", ChildEnd::Why::killed, "killed from outside"},
        {"kill -KILL $$", ChildEnd::Why::killed, "killed from outside", 20},
        {"kill -TERM $$", ChildEnd::Why::ended, "ended from outside (Terminated)"},
        {"kill -INT $$", ChildEnd::Why::ended, "ended from outside"},
        {"kill -HUP $$", ChildEnd::Why::ended, "ended from outside"},
        {"kill -SEGV $$", ChildEnd::Why::crashed, "crashed"},
        {"kill -ABRT $$", ChildEnd::Why::crashed, "crashed (Aborted)"},
        {"exit 3", ChildEnd::Why::finished, "exited with code 3"},
    };
    static_assert(child::kExitOutOfMemory == 86 && child::kExitOutOfTime == 87);
    for (const auto& c : cases) {
        ChildProcess child;
        child.start(QStringLiteral("/bin/sh"), {QByteArray("-c"), QByteArray(c.script)});
        QElapsedTimer clock;
        clock.start();
        char byte = 0;
        // The shell writes nothing: its channel closes when it ends.
        ASSERT_EQ(child.read(&byte, 1, clock, 60'000, nullptr), ChildProcess::Got::closed)
            << c.script;
        const ChildEnd end = child.reap(c.cpuSeconds);
        EXPECT_EQ(end.why, c.why) << c.script;
        const QString text = end.text(512);
        EXPECT_TRUE(text.contains(QLatin1String(c.words)))
            << c.script << ": " << text.toStdString();
        EXPECT_FALSE(text.contains(QLatin1String("signal"))) << text.toStdString();
        EXPECT_FALSE(child.running());
        EXPECT_GE(child.usage().cpuMs, 0);
    }
}

// A cancel wakes a wait for an answer at once; the child is then the caller's to stop.
TEST(ChildProcess, CancelEndsTheWait) {
    ChildProcess child;
    child.start(QStringLiteral("/bin/sh"), {QByteArray("-c"), QByteArray("exec sleep 600")});
    ChildCancel cancel;
    cancel.cancel();
    QElapsedTimer clock;
    clock.start();
    char byte = 0;
    EXPECT_EQ(child.read(&byte, 1, clock, 600'000, &cancel), ChildProcess::Got::cancelled);
    child.stop();
    EXPECT_FALSE(child.running());
    EXPECT_FALSE(child.alive());
}

// A child that stops taking what is sent holds no one: the send ends at the deadline or at the
// user's cancel, and one to a child that has gone says so.
TEST(ChildProcess, SendEndsAtTheDeadlineTheCancelOrTheChildsEnd) {
    const QByteArray bytes(64 << 20, 'x');  // far beyond what the channel buffers
    const struct {
        const char* script;
        int limitMs;
        bool cancelled;
        ChildProcess::Got want;
    } cases[] = {
        {"exec sleep 600", 300, false, ChildProcess::Got::late},
        {"exec sleep 600", 600'000, true, ChildProcess::Got::cancelled},
        {"exit 0", 600'000, false, ChildProcess::Got::closed},
    };
    for (const auto& c : cases) {
        ChildProcess child;
        child.start(QStringLiteral("/bin/sh"), {QByteArray("-c"), QByteArray(c.script)});
        ChildCancel cancel;
        std::thread user;
        if (c.cancelled) user = std::thread([&cancel] { cancel.cancel(); });
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(
            child.send(bytes.constData(), std::size_t(bytes.size()), clock, c.limitMs, &cancel),
            c.want)
            << c.script;
        if (user.joinable()) user.join();
        child.stop();
    }
}

// Only the standard descriptors and the channel reach a child, also where this process holds
// descriptors opened without close-on-exec.
TEST(ChildProcess, NoOtherDescriptorReachesAChild) {
    const int open = ::open("/dev/null", O_RDONLY);  // no O_CLOEXEC, on purpose
    ASSERT_GE(open, 0);
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    ChildProcess child;
    child.start(QStringLiteral("/bin/sh"), {QByteArray("-c"), QByteArray("exec sleep 600")});
    // What the child holds is looked at once it sleeps: while sh becomes sleep, the loader
    // opens its libraries on descriptors of its own for a moment.
    const QString proc = QStringLiteral("/proc/%1/").arg(child.pid());
    const auto asleep = [&] {
        QFile stat(proc + QStringLiteral("stat"));
        if (!stat.open(QIODevice::ReadOnly)) return false;
        const QByteArray line = stat.readAll();
        const qsizetype end = line.lastIndexOf(") ");
        return QFileInfo(proc + QStringLiteral("exe")).symLinkTarget().endsWith("sleep") &&
               end > 0 && line.mid(end + 2, 1) == "S";
    };
    for (int i = 0; i < 20000 && !asleep(); ++i) QThread::msleep(1);
    ASSERT_TRUE(asleep());
    const QStringList fds = QDir(QStringLiteral("/proc/%1/fd").arg(child.pid()))
                                .entryList(QDir::NoDotAndDotDot | QDir::AllEntries, QDir::Name);
    EXPECT_EQ(fds, (QStringList{"0", "1", "2", "3"}));
    child.stop();
    ::close(open);
    ::close(pipe[0]);
    ::close(pipe[1]);
}

// A release program runs only the child programs beside it; tests and benchmarks name the
// folder they are built in, and nothing else is looked at.
TEST(ChildProcess, ChildProgramsComeFromBesideOrTheNamedFolderOnly) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile program(dir.filePath(QStringLiteral("qm_stand_in_child")));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("#!/bin/sh\nexit 0\n");
    program.close();
    program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ChildProcess::useBuiltPrograms({});
    EXPECT_TRUE(ChildProcess::program("qm_stand_in_child").isEmpty());
    ChildProcess::useBuiltPrograms(dir.path());
    EXPECT_EQ(ChildProcess::program("qm_stand_in_child"), program.fileName());
    EXPECT_TRUE(ChildProcess::program("no_such_program").isEmpty());
    ChildProcess::useBuiltPrograms(QStringLiteral(QM_BINARY_DIR "/src/app"));
}

// The children's memory is their own: a child holding 64 MiB is counted at that while it runs
// and after it is stopped, however little the program itself holds.
TEST(ChildProcess, ChildrenCountTheirOwnPeakMemory) {
    const ChildProcess::Children before = ChildProcess::children();
    ChildProcess child;
    child.start(QStringLiteral("/bin/sh"),
                {QByteArray("-c"), QByteArray("exec /usr/bin/python3 -c \"import os, time\n"
                                              "held = b'x' * (64 << 20)\n"
                                              "os.write(3, b'!')\n"
                                              "time.sleep(600)\"")});
    QElapsedTimer clock;
    clock.start();
    char byte = 0;
    ASSERT_EQ(child.read(&byte, 1, clock, 60'000, nullptr), ChildProcess::Got::all);
    const ChildProcess::Children running = ChildProcess::children();
    EXPECT_EQ(running.started, before.started + 1);
    EXPECT_GE(running.peakKb, 64 << 10);
    child.stop();
    EXPECT_GE(child.usage().peakKb, 64 << 10);
    EXPECT_GE(ChildProcess::children().peakKb, 64 << 10);
}

// The processes still running (a zombie has ended) whose command line holds `marker`.
QList<QPair<pid_t, QByteArray>> runningWith(const QByteArray& marker) {
    QList<QPair<pid_t, QByteArray>> found;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = pid_t(name.toInt(&number));
        if (!number) continue;
        QFile command(QStringLiteral("/proc/%1/cmdline").arg(pid));
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!command.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly)) continue;
        QByteArray line = command.readAll();
        const QByteArray state = stat.readAll();
        const qsizetype close = state.lastIndexOf(") ");
        if (!line.contains(marker) || close < 0 || state.mid(close + 2, 1) == "Z") continue;
        found.push_back({pid, line.replace('\0', ' ')});
    }
    return found;
}

// Nothing a child starts outlives it, whatever it calls: a child runs threads, but every process
// it tries to start is refused, whether it would stay in the child's group, leave it (a session
// or a group of its own) or run another program. None is left once the child's answer is taken,
// once the user cancels, or once the program has ended.
TEST(ChildProcess, NothingAChildStartsOutlivesIt) {
    // The interpreter itself: a launcher that starts it would be refused too.
    const QString python = QStringLiteral("/usr/bin/python3");
    // A child taken over by what it read: every descendant's command line holds the marker.
    const QByteArray script = R"(import os, sys, threading, time
marker, how = sys.argv[1], sys.argv[2]
said = []
worker = threading.Thread(target=lambda: said.append('a thread ran'))
worker.start()
worker.join()
try:
    if how == 'spawn':
        os.posix_spawn(sys.executable, [sys.executable, '-c', 'import time; time.sleep(600)',
                                        marker], dict(os.environ))
    elif os.fork() == 0:
        if how == 'setsid':
            os.setsid()
        elif how == 'setpgid':
            os.setpgid(0, 0)
        time.sleep(600)
        os._exit(0)
    said.append('it started a process')
except OSError as e:
    said.append('refused: ' + os.strerror(e.errno))
os.write(3, ('; '.join(said) + '\n').encode())
while os.read(3, 1):
    pass
)";
    enum class End { answered, cancelled, programEnded };
    int row = 0;
    for (const char* how : {"stays", "setsid", "setpgid", "spawn"}) {
        for (const End end : {End::answered, End::cancelled, End::programEnded}) {
            const QByteArray marker =
                "qm-stand-in-" + QByteArray::number(::getpid()) + "-" + QByteArray::number(++row);
            const std::string what = std::string(how) + ", end " + std::to_string(int(end));
            QByteArray said;
            if (end == End::programEnded) {
                // The program itself is a process of ours that is killed once its child spoke.
                int out[2];
                ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
                posix_spawn_file_actions_t actions;
                posix_spawn_file_actions_init(&actions);
                posix_spawn_file_actions_adddup2(&actions, out[1], 1);
                QByteArray host = QM_CHILD_HOST, program = QFile::encodeName(python), dashC = "-c",
                           code = script, mark = marker, way = how;
                std::vector<char*> argv{host.data(), program.data(), dashC.data(), code.data(),
                                        mark.data(), way.data(),     nullptr};
                pid_t pid = -1;
                ASSERT_EQ(
                    ::posix_spawn(&pid, host.constData(), &actions, nullptr, argv.data(), environ),
                    0);
                posix_spawn_file_actions_destroy(&actions);
                ::close(out[1]);
                char c = 0;
                while (::read(out[0], &c, 1) == 1 && c != '\n') said += c;
                ::close(out[0]);
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            } else {
                ChildProcess child;
                child.start(python, {QByteArray("-c"), script, marker, QByteArray(how)});
                QElapsedTimer clock;
                clock.start();
                char c = 0;
                while (child.read(&c, 1, clock, 600'000, nullptr) == ChildProcess::Got::all &&
                       c != '\n')
                    said += c;
                if (end == End::cancelled) {
                    ChildCancel cancel;
                    cancel.cancel();
                    EXPECT_EQ(child.read(&c, 1, clock, 600'000, &cancel),
                              ChildProcess::Got::cancelled);
                    child.stop();
                } else {
                    child.finish();
                }
                EXPECT_FALSE(child.running());
            }
            EXPECT_EQ(said.toStdString(), "a thread ran; refused: Operation not permitted") << what;
            // The child ends by itself once the program's end of its channel has closed.
            for (int i = 0; i < 6000 && !runningWith(marker).isEmpty(); ++i) QThread::msleep(10);
            const auto left = runningWith(marker);
            for (const auto& [pid, line] : left) {
                ADD_FAILURE() << what << ": outlived it: " << pid << " " << line.toStdString();
                ::kill(pid, SIGKILL);
            }
        }
    }
}

}  // namespace
}  // namespace qm
