#pragma once
// Removes old files from the print preview and API response caches at start and every six
// hours. A run never blocks the UI thread: the file work happens on a worker.

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <functional>

#include "foundation/async/clock.h"

namespace qm::core {

struct CleanTask {
    QString name;
    std::function<QCoro::Task<void>()> action;
    bool enabled = true;
};

class CacheCleaner {
public:
    static constexpr std::int64_t kIntervalMs = 21600LL * 1000;

    static CacheCleaner& instance();
    static QList<CleanTask> defaultCleanTasks();

    // Starts one run now and one every six hours; later calls only log.
    void startScheduledCleaning();
    bool isRunning() const { return running_; }
    // One pass over the tasks, in order; a failing task does not stop the others.
    QCoro::Task<void> runOnce();

    // Tests: other tasks, and back to idle.
    void setTasks(QList<CleanTask> tasks) { tasks_ = std::move(tasks); }
    void reset();

private:
    CacheCleaner();
    void startRun();

    QList<CleanTask> tasks_;
    bool running_ = false;
    Timer timer_;
};

}  // namespace qm::core
