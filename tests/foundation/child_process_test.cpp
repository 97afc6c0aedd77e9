// How a limited child ended, said in words: the limit it met, never a signal number.

#include "foundation/process/child_process.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "foundation/process/child_side.h"

namespace qm {
namespace {

TEST(ChildProcess, EndsAreSaidInWords) {
    const struct {
        const char* script;
        ChildEnd::Why why;
        const char* words;
    } cases[] = {
        {"exit 86", ChildEnd::Why::outOfMemory, "needed more memory than its limit of 512 MB"},
        {"kill -XCPU $$", ChildEnd::Why::outOfTime, "processor time limit"},
        {"exit 87", ChildEnd::Why::outOfTime, "processor time limit"},
        {"kill -KILL $$", ChildEnd::Why::killed, "killed from outside"},
        {"kill -SEGV $$", ChildEnd::Why::crashed, "crashed"},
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
        const ChildEnd end = child.reap();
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

// The children's memory is their own: a child holding 64 MiB is counted at that while it runs
// and after it is stopped, however little the program itself holds.
TEST(ChildProcess, ChildrenCountTheirOwnPeakMemory) {
    const ChildProcess::Children before = ChildProcess::children();
    ChildProcess child;
    child.start(QStringLiteral("/bin/sh"),
                {QByteArray("-c"), QByteArray("exec python3 -c \"import os, time\n"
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

}  // namespace
}  // namespace qm
