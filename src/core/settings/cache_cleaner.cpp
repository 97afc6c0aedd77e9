/*
 * Runs a list of cleaning tasks once at start and then on a repeating timer, logging how each task
 * ended. startScheduledCleaning checks that something is enabled, marks the cleaner as running and
 * calls startRun, which launches runOnce without waiting for it; the timer calls startRun again at
 * each interval. runOnce awaits the enabled tasks one after another, so they do not overlap within
 * a run.
 */
#include "core/settings/cache_cleaner.h"

#include <QStringList>
#include <exception>

#include "core/settings/file_util.h"
#include "foundation/app_logger.h"

namespace qm::core {

CacheCleaner::CacheCleaner() : tasks_(defaultCleanTasks()) {}

CacheCleaner& CacheCleaner::instance() {
    static CacheCleaner c;
    return c;
}

QList<CleanTask> CacheCleaner::defaultCleanTasks() {
    // 168 hours are 7 days for API answers; the preview cache has its limit inside FileUtil.
    return {
        {QStringLiteral("打印预览缓存清理"), [] { return FileUtil::clearPrintPreviewCache(); },
         true},
        {QStringLiteral("接口缓存清理"), [] { return FileUtil::clearApiResponseCache(168); }, true},
    };
}

void CacheCleaner::startScheduledCleaning() {
    if (running_) {
        AppLogger::info(QStringLiteral("缓存清理任务已在运行中"));
        return;
    }
    QStringList names;
    for (const CleanTask& t : tasks_) {
        if (t.enabled) names << t.name;
    }
    if (names.isEmpty()) {
        AppLogger::info(QStringLiteral("没有启用的清理任务"));
        return;
    }
    AppLogger::info(QStringLiteral("开启缓存清理定时任务，间隔: 6小时"));
    AppLogger::info(QStringLiteral("启用的清理任务: ") + names.join(QStringLiteral(", ")));
    running_ = true;
    startRun();
    timer_ = Timer::periodic(kIntervalMs, [this] { startRun(); });
}

// The lambda captures nothing and takes the cleaner as a parameter: a parameter is copied into the
// coroutine frame, while captures would vanish with the temporary lambda.
void CacheCleaner::startRun() {
    // Runs on by itself; the coroutine frame lives until the last task is done.
    [](CacheCleaner* self) -> QCoro::Task<void> { co_await self->runOnce(); }(this);
}

namespace {
void logTaskFailure(const QString& name, const QString& error) {
    AppLogger::info(QStringLiteral("✗ ") + name + QStringLiteral(" 清理失败: ") + error);
}
void logLine(const char* prefix, const QString& name, const char* suffix) {
    AppLogger::info(QString::fromUtf8(prefix) + name + QString::fromUtf8(suffix));
}
}  // namespace

QCoro::Task<void> CacheCleaner::runOnce() {
    AppLogger::info(QString::fromUtf8("开始执行缓存清理任务..."));
    const std::int64_t startMs = Clock::current().monotonicMs();
    // A copy, since setTasks or reset may replace tasks_ while a task is awaited.
    const QList<CleanTask> tasks = tasks_;
    for (const CleanTask& task : tasks) {
        if (!task.enabled) continue;
        logLine("执行清理任务: ", task.name, "");
        QString error;
        try {
            co_await task.action();
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
            // An empty error means success below, so an exception without text needs some words to
            // count as a failure.
            if (error.isEmpty()) error = QString::fromUtf8("unknown error");
        } catch (...) {
            error = QString::fromUtf8("unknown error");
        }
        if (error.isEmpty()) {
            logLine("✓ ", task.name, " 清理完成");
        } else {
            logTaskFailure(task.name, error);
        }
    }
    AppLogger::info(QString::fromUtf8("缓存清理任务完成，耗时: ") +
                    QString::number(Clock::current().monotonicMs() - startMs) +
                    QString::fromUtf8("ms"));
}

// Stops the timer only; a run already under way finishes with its own copy of the tasks.
void CacheCleaner::reset() {
    timer_.cancel();
    running_ = false;
    tasks_ = defaultCleanTasks();
}

}  // namespace qm::core
