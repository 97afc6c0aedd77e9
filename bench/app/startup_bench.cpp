// Start-up time of quillmark_desk: from starting the process to the window being shown, and to
// the end of the service start-up, read from the program's own log lines as they arrive. The
// first run starts from an empty home; the later ones reuse it (warm). The per-step times are
// the program's own figures.
//
//   app_startup_bench [program] [runs]     (QT_QPA_PLATFORM defaults to offscreen)

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

struct Sample {
    std::optional<double> shownMs;     // seen from outside
    std::optional<double> readyMs;     // all services started, seen from outside
    std::optional<int> shownInsideMs;  // the program's own figure, from main()
    QMap<QString, int> steps;
    QStringList order;  // step names as logged
};

std::optional<Sample> runOnce(const QString& program, const QProcessEnvironment& env) {
    static const QRegularExpression stepLine(QStringLiteral("start-up step (\\S+): (\\d+) ms"));
    static const QRegularExpression shownLine(QStringLiteral("window shown (\\d+) ms after start"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setReadChannel(QProcess::StandardError);
    Sample s;
    QByteArray pending;
    QElapsedTimer clock;
    clock.start();
    p.start(program, {});
    if (!p.waitForStarted(10000)) return std::nullopt;
    while ((!s.shownMs || !s.readyMs) && clock.elapsed() < 30000 &&
           p.state() == QProcess::Running) {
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
            } else if (const auto st = stepLine.match(line); st.hasMatch()) {
                s.steps[st.captured(1)] = st.captured(2).toInt();
                s.order << st.captured(1);
            } else if (line.contains(QStringLiteral("所有应用服务初始化完成"))) {
                s.readyMs = now;
            } else if (line.contains(QStringLiteral("应用服务初始化失败"))) {
                std::fprintf(stderr, "start-up failed: %s\n", qPrintable(line));
            }
        }
    }
    p.terminate();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(5000);
    }
    if (!s.shownMs || !s.readyMs) return std::nullopt;
    return s;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString program =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(QM_DESK_PATH);
    const int runs = std::max(2, argc > 2 ? std::atoi(argv[2]) : 11);

    QTemporaryDir home;
    if (!home.isValid()) return 2;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/.cache"));
    QDir(home.path()).mkpath(QStringLiteral("tmp"));
    env.insert(QStringLiteral("TMPDIR"), home.path() + QStringLiteral("/tmp"));
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    std::vector<Sample> samples;
    for (int i = 0; i < runs; ++i) {
        auto s = runOnce(program, env);
        if (!s) {
            std::fprintf(stderr, "run %d: the window or the end of start-up never showed\n", i + 1);
            return 1;
        }
        samples.push_back(*s);
    }

    std::vector<double> shown, ready, inside;
    for (size_t i = 1; i < samples.size(); ++i) {
        shown.push_back(*samples[i].shownMs);
        ready.push_back(*samples[i].readyMs);
        inside.push_back(*samples[i].shownInsideMs);
    }
    std::printf("quillmark_desk start-up, %d runs, QT_QPA_PLATFORM=%s\n", runs,
                qPrintable(env.value(QStringLiteral("QT_QPA_PLATFORM"))));
    std::printf("%-34s %10s %12s %10s\n", "", "first", "median warm", "max warm");
    auto row = [](const char* name, double first, const std::vector<double>& warm) {
        std::printf("%-34s %10.1f %12.1f %10.1f\n", name, first, median(warm),
                    *std::max_element(warm.begin(), warm.end()));
    };
    row("process start -> window shown, ms", *samples[0].shownMs, shown);
    row("process start -> services up, ms", *samples[0].readyMs, ready);
    row("main() -> window shown, ms", *samples[0].shownInsideMs, inside);
    std::printf("steps (median of warm runs, ms):\n");
    for (const QString& step : samples.back().order) {
        std::vector<double> v;
        for (size_t i = 1; i < samples.size(); ++i) v.push_back(samples[i].steps.value(step));
        std::printf("  %-32s %6.1f\n", qPrintable(step), median(v));
    }
    return 0;
}
