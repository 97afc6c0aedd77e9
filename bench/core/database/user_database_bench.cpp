// Per-user database: opening with migration, listing templates, and the visitor move.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include "core/database/app_database.h"
#include "core/database/database_service.h"
#include "core/database/user_database_service.h"
#include "core/settings/global_params.h"
#include "core/settings/secret_store.h"
#include "foundation/app_logger.h"
#include "support/await_task.h"
#include "support/program_setup.h"

using namespace qm;
using namespace qm::core;

namespace {

// Measures the per-user database through the real services, each benchmark on a Home of its own
// with a temporary database folder. The services are coroutine based, so await and awaitVoid turn
// the event loop until a task ends and rethrow its error, which lets benchmark bodies read as
// plain sequential code. Bulk rows bypass the DAOs: fillWithShell pipes SQL to the sqlite3
// program, straight into the file the service has open. Services are shared singletons, so Home
// resets them before and after every benchmark.
template <class T>
T await(QCoro::Task<T> task) {
    auto r = test::awaitTask(std::move(task));
    if (r.error) std::rethrow_exception(r.error);
    return std::move(*r.value);
}
// A void task has no value to hand back, so a wrapper coroutine records how it ended. The flag is
// set after the catch block, so a failing task also ends the pump, and its exception is rethrown
// here on the caller's side.
void awaitVoid(QCoro::Task<void> task) {
    bool done = false;
    std::exception_ptr error;
    auto wrap = [&](QCoro::Task<void> t) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    // Both the closure and the wrapper task are named locals because the coroutine reaches done
    // and error through the closure's captures; they must outlive the pump below.
    auto w = wrap(std::move(task));
    test::pumpUntil([&] { return done; });
    if (error) std::rethrow_exception(error);
}

// The folder has to be set before initialize(), and both services are reset first so that nothing
// from an earlier benchmark carries over. The order matters when adding steps here.
struct Home {
    QTemporaryDir dir;
    Home() {
        test::coreApp();
        AppLogger::setEnabled(false);
        SecretStore::instance().setBackend(nullptr);
        AppDatabase::setDatabaseFolder(dir.path() + QStringLiteral("/db_data"));
        awaitVoid(UserDatabaseService::instance().resetForTests());
        DatabaseService::instance().resetForTests();
        awaitVoid(DatabaseService::instance().initialize());
    }
    // This body runs before the member dir is destroyed, so the services are reset while the
    // temporary folder still exists.
    ~Home() {
        awaitVoid(UserDatabaseService::instance().resetForTests());
        DatabaseService::instance().resetForTests();
    }
};

// Bulk rows through the shell's own transaction, so set-up time stays out of the figures.
void fillWithShell(const QString& file, const QString& table, int n) {
    QString script = QStringLiteral("BEGIN;\n");
    for (int i = 0; i < n; ++i) {
        // Serves as local_id and as the source of the timestamps. Numbering restarts at 0 on each
        // call, so two fills of the same table produce the same ids.
        const qlonglong id = 1'700'000'000'000'000LL + i;
        // The second arg() replaces all four %2 markers, so local id, both timestamps and the
        // folder in the path agree. For sizes, id / 1000 drops the last three digits: rows 0 to
        // 999 all get 1700000000000.
        if (table == QLatin1String("pattern"))
            script += QStringLiteral(
                          "INSERT INTO pattern (id, type, name, width, height, local_id, "
                          "l_create_timestamp, "
                          "l_update_timestamp, l_template_path, device_id) VALUES ('cloud-%1', 0, "
                          "'Label %1', "
                          "40.0, 30.0, '%2', '%2', '%2', '/t/%2/pattern_data.json', 'device');\n")
                          .arg(i)
                          .arg(id);
        else
            script +=
                QStringLiteral(
                    "INSERT INTO canvas_info (local_id, name, width, height, use_timestamp) VALUES "
                    "('size-%1', '40x30', 40.0, 30.0, '%2');\n")
                    .arg(i)
                    .arg(id / 1000);
    }
    script += QStringLiteral("COMMIT;\n");
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {file});
    p.waitForStarted();
    p.write(script.toUtf8());
    // The shell reads its script until end of input. Without closing the channel it would keep
    // waiting for more, and the next line would sit out its full two minutes.
    p.closeWriteChannel();
    p.waitForFinished(120000);
}

// Every pass needs a file still at version 1, so each one writes a new database for a new user:
// 1000, then 1001, and so on. Creating the file and switching the user are untimed; the clock
// covers just the first query, so opening and migration count only as long as setCurrentUser
// leaves them to that query.
void BM_OpenAndMigrateV1(benchmark::State& state) {
    Home home;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString id = QString::number(1000 + n++);
        const QString folder = AppDatabase::databaseFolder() + QStringLiteral("/users/") + id;
        QDir().mkpath(folder);
        QProcess p;
        p.start(QStringLiteral("sqlite3"), {folder + QStringLiteral("/quillmark_pro.db")});
        p.waitForStarted();
        p.write(
            "CREATE TABLE canvas_info (local_id TEXT NOT NULL DEFAULT '');\n"
            "CREATE TABLE pattern (local_id TEXT NOT NULL DEFAULT '');\nPRAGMA user_version = "
            "1;\n");
        p.closeWriteChannel();
        p.waitForFinished();
        awaitVoid(UserDatabaseService::instance().setCurrentUser(id));
        state.ResumeTiming();
        await(DatabaseService::instance().pdfHistoryDao().getAllPdfHistory());
    }
}
// With a free iteration count the library repeats until enough timed work has added up, and the
// untimed set-up of every pass would stretch the run far beyond that.
BENCHMARK(BM_OpenAndMigrateV1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(qm::bench::warmIterations(20));

void BM_ListTemplates10k(benchmark::State& state) {
    Home home;
    auto db = DatabaseService::instance().database();
    // The shell script only inserts and creates no table, so a query through the DAO goes first.
    await(PatternDataDao(db).queryPatternLists());
    fillWithShell(db->path(), QStringLiteral("pattern"), 10'000);
    for (auto _ : state) {
        auto rows = await(DatabaseService::instance().patternDataDao().queryPatternLocalLists());
        // The fill reports nothing back, so this count is what shows that its rows arrived.
        if (rows.size() != 10'000) state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_ListTemplates10k)->Unit(benchmark::kMillisecond);

// The UI thread stays free while a query runs: the longest gap between two turns of the
// event loop during the 10,000-row list.
void BM_UiThreadGapDuringList(benchmark::State& state) {
    Home home;
    auto db = DatabaseService::instance().database();
    await(PatternDataDao(db).queryPatternLists());
    fillWithShell(db->path(), QStringLiteral("pattern"), 10'000);
    // Kept outside the loop, so the counter reports the worst gap over all passes and not an
    // average. Nanoseconds divided by 1e6 give milliseconds: 2,500,000 becomes 2.5.
    double worst = 0;
    for (auto _ : state) {
        test::Running<std::vector<PatternData>> running(PatternDataDao(db).queryPatternLists());
        QElapsedTimer gap;
        gap.start();
        while (!running.finished()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                            1);
            worst = std::max(worst, gap.nsecsElapsed() / 1e6);
            gap.restart();
        }
    }
    state.counters["worst_ui_gap_ms"] = worst;
}
BENCHMARK(BM_UiThreadGapDuringList)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(qm::bench::warmIterations(10));

void BM_VisitorMove1000(benchmark::State& state) {
    Home home;
    // The visitor's handle is taken before any user switch, so its path still names the visitor's
    // file in later passes, when the fill runs again.
    auto visitor = DatabaseService::instance().database();
    await(PatternDataDao(visitor).queryPatternLists());
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fillWithShell(visitor->path(), QStringLiteral("pattern"), 1'000);
        fillWithShell(visitor->path(), QStringLiteral("canvas_info"), 1'000);
        awaitVoid(UserDatabaseService::instance().setCurrentUser(QString::number(2000 + n++)));
        // Querying the new user's database once here keeps its first use out of the timed move.
        await(DatabaseService::instance().patternDataDao().queryPatternLists());
        state.ResumeTiming();
        awaitVoid(DatabaseService::instance().mergeDefaultUserData());
        state.PauseTiming();
        auto moved = await(DatabaseService::instance().patternDataDao().queryPatternLists());
        // The user is new in each pass, so exactly the 1,000 moved templates are expected.
        if (moved.size() != 1'000) state.SkipWithError("rows not moved");
        awaitVoid(UserDatabaseService::instance().setCurrentUser(kDefaultUserId));
        // The timer must be running when a pass ends, because the next one begins by pausing it.
        state.ResumeTiming();
    }
}
BENCHMARK(BM_VisitorMove1000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(qm::bench::warmIterations(5));

}  // namespace

int main(int argc, char** argv) {
    qm::bench::setUpAsProgram(argc, argv);
    test::coreApp();
    return qm::bench::runBenchmarks(argc, argv);
}
