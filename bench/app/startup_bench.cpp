// Start-up of quillmark_desk beside a bare Qt window (app_bare_window), run in turns: from
// starting the process to the window being shown and to its first frame being painted, and for
// the program to the end of the service start-up and to the first frame of its home screen,
// read from the log lines as they arrive. The first run of each starts from
// an empty home; the later ones reuse it (warm). The per-step times are the program's own
// figures. The last run of each then idles and its resident memory, threads and CPU time
// since the start are read from /proc. Each run starts after the last one has ended and the
// machine has settled.
//
//   app_startup_bench [program] [runs] [idle seconds] [settle ms]
//       (QT_QPA_PLATFORM defaults to offscreen; idle seconds default to 10, 0 skips; settle
//       defaults to 700 ms)

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

struct Idle {
    double rssMb = 0;
    int threads = 0;
    double cpuMs = 0;  // user and system time since the process started
};

struct Sample {
    std::optional<double> shownMs;       // seen from outside
    std::optional<double> firstFrameMs;  // the window's first frame, seen from outside
    std::optional<double> readyMs;       // all services started, seen from outside
    std::optional<double> homeMs;        // the home screen's first frame, seen from outside
    // Processor time and page faults of all the process's threads up to the first frame: less
    // moved by other work on the machine than the wall time.
    std::optional<double> firstFrameCpuMs;
    std::optional<double> firstFrameFaults;
    std::optional<int> shownInsideMs;       // the process's own figure, from main()
    std::optional<int> firstFrameInsideMs;  // the process's own figure, from main()
    QMap<QString, int> steps;
    QStringList order;  // step names as logged
    std::optional<Idle> idle;
};

std::optional<Idle> readIdle(qint64 pid) {
    Idle idle;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return std::nullopt;
    for (const QByteArray& line : status.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 2) continue;
        if (parts[0] == "VmRSS:") idle.rssMb = parts[1].toDouble() / 1024;
        if (parts[0] == "Threads:") idle.threads = parts[1].toInt();
    }
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray text = stat.readAll();
    // Fields after the command name, which ends with the last ')': state is field 3, utime 14.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return std::nullopt;
    const double tick = double(::sysconf(_SC_CLK_TCK));
    idle.cpuMs = (fields[11].toDouble() + fields[12].toDouble()) * 1000 / tick;
    return idle;
}

// Run time (nanoseconds, from schedstat) and minor page faults summed over the threads.
std::optional<std::pair<double, double>> readCpuAndFaults(qint64 pid) {
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    double ns = 0;
    double faults = 0;
    bool any = false;
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile sched(tasks.filePath(task) + QStringLiteral("/schedstat"));
        QFile stat(tasks.filePath(task) + QStringLiteral("/stat"));
        if (!sched.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly)) continue;
        ns += sched.readAll().split(' ').value(0).toDouble();
        const QByteArray text = stat.readAll();
        // minflt is field 10; the fields after the command name start at field 3.
        faults += text.mid(text.lastIndexOf(')') + 2).split(' ').value(7).toDouble();
        any = true;
    }
    if (!any) return std::nullopt;
    return std::pair{ns / 1e6, faults};
}

// `waitForReady`: the program's end of start-up; the bare window has none.
std::optional<Sample> runOnce(const QString& program, const QProcessEnvironment& env,
                              bool waitForReady, int idleSeconds, int settleMs) {
    static const QRegularExpression stepLine(QStringLiteral("start-up step (\\S+): (\\d+) ms"));
    static const QRegularExpression shownLine(QStringLiteral("window shown (\\d+) ms after start"));
    static const QRegularExpression frameLine(QStringLiteral("first frame (\\d+) ms after start"));
    static const QRegularExpression homeLine(
        QStringLiteral("home screen painted (\\d+) ms after start"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setReadChannel(QProcess::StandardError);
    Sample s;
    QByteArray pending;
    QElapsedTimer clock;
    clock.start();
    p.start(program, {});
    if (!p.waitForStarted(10000)) return std::nullopt;
    const auto started = [&] {
        return s.shownMs && s.firstFrameMs && (!waitForReady || (s.readyMs && s.homeMs));
    };
    const auto readLines = [&] {
        p.waitForReadyRead(50);
        pending += p.readAllStandardError();
        qsizetype nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(nl));
            pending.remove(0, nl + 1);
            const double now = clock.nsecsElapsed() / 1e6;
            if (const auto m = shownLine.match(line); m.hasMatch()) {
                s.shownMs = now;
                s.shownInsideMs = m.captured(1).toInt();
            } else if (const auto f = frameLine.match(line); f.hasMatch()) {
                s.firstFrameMs = now;
                s.firstFrameInsideMs = f.captured(1).toInt();
                if (const auto used = readCpuAndFaults(p.processId())) {
                    s.firstFrameCpuMs = used->first;
                    s.firstFrameFaults = used->second;
                }
            } else if (homeLine.match(line).hasMatch()) {
                s.homeMs = now;
            } else if (const auto st = stepLine.match(line); st.hasMatch()) {
                s.steps[st.captured(1)] = st.captured(2).toInt();
                s.order << st.captured(1);
            } else if (line.contains(QStringLiteral("所有应用服务初始化完成"))) {
                s.readyMs = now;
            } else if (line.contains(QStringLiteral("应用服务初始化失败"))) {
                std::fprintf(stderr, "start-up failed: %s\n", qPrintable(line));
            }
        }
    };
    while (!started() && clock.elapsed() < 30000 && p.state() == QProcess::Running) readLines();
    if (started() && idleSeconds > 0) {
        while (clock.elapsed() < qint64(idleSeconds) * 1000 && p.state() == QProcess::Running)
            readLines();
        if (p.state() == QProcess::Running) s.idle = readIdle(p.processId());
    }
    p.terminate();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(5000);
    }
    // The next process starts on a settled machine: the display server and the system are
    // still busy with the one that just ended for a few hundred milliseconds, which would be
    // counted against whichever program runs next.
    QThread::msleep(settleMs);
    if (!started()) return std::nullopt;
    return s;
}

// The machine's load beside the figures: busy cores stretch both columns, not only one.
QByteArray loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly)) return "unknown";
    return file.readAll().split(' ').mid(0, 3).join(' ');
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

QProcessEnvironment freshHome(const QTemporaryDir& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/.cache"));
    QDir(home.path()).mkpath(QStringLiteral("tmp"));
    env.insert(QStringLiteral("TMPDIR"), home.path() + QStringLiteral("/tmp"));
    // The figures are read from the program's log, which a release build writes on request.
    env.insert(QStringLiteral("QM_LOG"), QStringLiteral("1"));
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString program =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(QM_DESK_PATH);
    const int runs = std::max(2, argc > 2 ? std::atoi(argv[2]) : 11);
    const int idleSeconds = std::max(0, argc > 3 ? std::atoi(argv[3]) : 10);
    const int settleMs = std::max(0, argc > 4 ? std::atoi(argv[4]) : 700);

    QTemporaryDir home;
    QTemporaryDir bareHome;
    if (!home.isValid() || !bareHome.isValid()) return 2;
    const QProcessEnvironment env = freshHome(home);
    const QProcessEnvironment bareEnv = freshHome(bareHome);

    const QByteArray loadBefore = loadAverage();
    std::vector<Sample> samples;
    std::vector<Sample> bare;
    for (int i = 0; i < runs; ++i) {
        const int idle = i + 1 == runs ? idleSeconds : 0;
        auto s = runOnce(program, env, true, idle, settleMs);
        if (!s) {
            std::fprintf(stderr, "run %d: the window or the end of start-up never showed\n", i + 1);
            return 1;
        }
        samples.push_back(*s);
        auto b = runOnce(QStringLiteral(QM_BARE_WINDOW_PATH), bareEnv, false, idle, settleMs);
        if (!b) {
            std::fprintf(stderr, "run %d: the bare window never showed\n", i + 1);
            return 1;
        }
        bare.push_back(*b);
    }

    const auto warm = [](const std::vector<Sample>& all, auto field) {
        std::vector<double> v;
        for (size_t i = 1; i < all.size(); ++i) v.push_back(double((all[i].*field).value_or(0)));
        return v;
    };
    std::printf(
        "quillmark_desk start-up beside a bare Qt window, %d runs each in turns, "
        "QT_QPA_PLATFORM=%s\nload average before / after: %s / %s (%d cores)\n",
        runs, qPrintable(env.value(QStringLiteral("QT_QPA_PLATFORM"))), loadBefore.constData(),
        loadAverage().constData(), int(::sysconf(_SC_NPROCESSORS_ONLN)));
    std::printf("%-42s %10s %12s %10s %12s %8s\n", "", "first", "median warm", "max warm",
                "bare median", "ratio");
    auto row = [](const char* name, double first, const std::vector<double>& w,
                  std::optional<double> bareMedian) {
        std::printf("%-42s %10.1f %12.1f %10.1f", name, first, median(w),
                    *std::max_element(w.begin(), w.end()));
        if (bareMedian) {
            std::printf(" %12.1f %8.2f", *bareMedian, median(w) / *bareMedian);
        }
        std::printf("\n");
    };
    row("process start -> window shown, ms", *samples[0].shownMs, warm(samples, &Sample::shownMs),
        median(warm(bare, &Sample::shownMs)));
    row("main() -> window shown, ms", *samples[0].shownInsideMs,
        warm(samples, &Sample::shownInsideMs), median(warm(bare, &Sample::shownInsideMs)));
    row("process start -> first frame, ms", *samples[0].firstFrameMs,
        warm(samples, &Sample::firstFrameMs), median(warm(bare, &Sample::firstFrameMs)));
    row("main() -> first frame, ms", *samples[0].firstFrameInsideMs,
        warm(samples, &Sample::firstFrameInsideMs),
        median(warm(bare, &Sample::firstFrameInsideMs)));
    row("processor time to first frame, ms", samples[0].firstFrameCpuMs.value_or(0),
        warm(samples, &Sample::firstFrameCpuMs), median(warm(bare, &Sample::firstFrameCpuMs)));
    row("page faults to first frame", samples[0].firstFrameFaults.value_or(0),
        warm(samples, &Sample::firstFrameFaults), median(warm(bare, &Sample::firstFrameFaults)));
    row("process start -> services up, ms", *samples[0].readyMs, warm(samples, &Sample::readyMs),
        std::nullopt);
    // The bare window has nothing more to show; its first frame is the nearest peer.
    row("process start -> home screen painted, ms", *samples[0].homeMs,
        warm(samples, &Sample::homeMs), median(warm(bare, &Sample::firstFrameMs)));
    std::printf("steps (median of warm runs, ms):\n");
    for (const QString& step : samples.back().order) {
        std::vector<double> v;
        for (size_t i = 1; i < samples.size(); ++i) v.push_back(samples[i].steps.value(step));
        std::printf("  %-32s %6.1f\n", qPrintable(step), median(v));
    }
    const auto& idleOf = samples.back().idle;
    const auto& bareIdle = bare.back().idle;
    if (idleSeconds > 0 && idleOf && bareIdle) {
        std::printf("after %d s (last run), program / bare window:\n", idleSeconds);
        std::printf("  resident memory, MB   %8.1f %8.1f\n", idleOf->rssMb, bareIdle->rssMb);
        std::printf("  threads               %8d %8d\n", idleOf->threads, bareIdle->threads);
        std::printf("  CPU time, ms          %8.0f %8.0f\n", idleOf->cpuMs, bareIdle->cpuMs);
    } else if (idleSeconds > 0) {
        std::printf("idle figures unreadable (a process ended before %d s)\n", idleSeconds);
    }
    return 0;
}
