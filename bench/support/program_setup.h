#pragma once
// Benchmarks and tools run as the program does: the process is set up through the same call
// main() makes, first thing. Google Benchmark executables then print, beside each warm figure,
// the first run of that benchmark in a fresh process (the figure a user meets on the first
// open after starting the program: fresh heap, nothing decoded or cached yet).
//
//   --default-allocator   runs with the C library's own memory settings instead, to show what
//                         the program's settings change
//   --no-first-open       warm figures only

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/platform/allocator_tuning.h"
#include "foundation/process/child_process.h"

namespace qm::bench {

// Set in the fresh process that times one benchmark's first run.
inline bool isFirstOpenRun() {
    static const bool set = std::getenv("QM_BENCH_FIRST_OPEN") != nullptr;
    return set;
}

// A benchmark's own minimum time or iteration count, for its warm figure; the first-open run
// times one iteration.
inline double warmMinTime(double seconds) {
    return isFirstOpenRun() ? 1e-9 : seconds;
}
inline benchmark::IterationCount warmIterations(benchmark::IterationCount n) {
    return isFirstOpenRun() ? 1 : n;
}

namespace detail {

inline bool takeFlag(int& argc, char** argv, const char* flag) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], flag) != 0) continue;
        for (int j = i; j + 1 <= argc; ++j) argv[j] = argv[j + 1];
        --argc;
        return true;
    }
    return false;
}

inline bool defaultAllocatorChosen = false;

}  // namespace detail

// Sets the process up as main() does, unless "--default-allocator" is given (taken out of the
// arguments). Returns what was set, for the benchmark's context line. Once per process: a later
// call returns the first answer.
inline const char* setUpAsProgram(int& argc, char** argv) {
    static const char* done = nullptr;
    if (done) return done;
#ifdef QM_BUILT_PROGRAMS_DIR
    qm::ChildProcess::useBuiltPrograms(QStringLiteral(QM_BUILT_PROGRAMS_DIR));
#endif
    detail::defaultAllocatorChosen = detail::takeFlag(argc, argv, "--default-allocator");
    if (detail::defaultAllocatorChosen) {
        done = "library defaults";
    } else if (!qm::AllocatorTuning::keepFreedMemoryForReuse()) {
        std::fprintf(stderr, "the program's memory settings were refused\n");
        done = "library defaults (program settings refused)";
    } else {
        done = "program settings";
    }
    return done;
}

namespace detail {

// The filter that selects one run: its name up to the arguments, whatever options follow.
inline std::string filterFor(const std::string& key) {
    std::string out = "^";
    for (char c : key) {
        if (std::strchr(".[]{}()\\*+?^$|", c)) out += '\\';
        out += c;
    }
    return out + "(/|$)";
}

// Runs this executable again for one benchmark and returns its first iteration's real time in
// the benchmark's unit, or a negative value when the run failed.
inline double firstOpenTime(const std::string& key) {
    // Everything the child needs is made before the fork: the benchmark may have left threads
    // running, and between fork and exec only plain system calls are safe.
    const std::string filter = "--benchmark_filter=" + filterFor(key);
    std::vector<const char*> args{"first-open", filter.c_str(), "--benchmark_format=json",
                                  "--benchmark_min_time=0.000000001"};
    if (defaultAllocatorChosen) args.push_back("--default-allocator");
    args.push_back(nullptr);
    std::vector<const char*> env{"QM_BENCH_FIRST_OPEN=1"};
    for (char** e = environ; *e; ++e) env.push_back(*e);
    env.push_back(nullptr);
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return -1;
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        const int quiet = ::open("/dev/null", O_WRONLY);
        if (quiet >= 0) ::dup2(quiet, STDERR_FILENO);
        ::execve("/proc/self/exe", const_cast<char* const*>(args.data()),
                 const_cast<char* const*>(env.data()));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    QByteArray out;
    char buf[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;) out.append(buf, n);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    const QJsonArray runs = QJsonDocument::fromJson(out).object().value("benchmarks").toArray();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || runs.isEmpty()) return -1;
    const QJsonObject run = runs.first().toObject();
    if (run.value("error_occurred").toBool()) return -1;
    return run.value("real_time").toDouble(-1);
}

// Prints as usual and notes each timed run for the first-open figures.
class NotingReporter : public benchmark::ConsoleReporter {
public:
    struct Noted {
        std::string key;
        double warm;
        benchmark::TimeUnit unit;
    };
    std::vector<Noted> noted;

    NotingReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            // Of repetitions, the median.
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (r.run_type != Run::RT_Iteration && !median) continue;
            std::string key = r.run_name.function_name;
            if (!r.run_name.args.empty()) key += '/' + r.run_name.args;
            if (!noted.empty() && noted.back().key == key) {
                if (median) noted.back().warm = r.GetAdjustedRealTime();
                continue;
            }
            noted.push_back({key, r.GetAdjustedRealTime(), r.time_unit});
        }
    }
};

}  // namespace detail

// main() of a Google Benchmark executable: set up as the program, warm figures, then each
// benchmark's first run in a fresh process beside them.
inline int runBenchmarks(int argc, char** argv) {
    const char* memory = setUpAsProgram(argc, argv);
    const bool firstOpen = !detail::takeFlag(argc, argv, "--no-first-open");
    if (isFirstOpenRun()) {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    }
    benchmark::AddCustomContext("memory", memory);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    detail::NotingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (!firstOpen || reporter.noted.empty()) return 0;
    std::printf("\n%-60s %14s %14s\n", "first run in a fresh process", "warm", "first open");
    for (const auto& n : reporter.noted) {
        const double first = detail::firstOpenTime(n.key);
        const char* unit = benchmark::GetTimeUnitString(n.unit);
        if (first < 0) {
            std::printf("%-60s %11.3f %-2s %14s\n", n.key.c_str(), n.warm, unit, "failed");
        } else {
            std::printf("%-60s %11.3f %-2s %11.3f %-2s\n", n.key.c_str(), n.warm, unit, first,
                        unit);
        }
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace qm::bench
