#pragma once
// znMeasureTime: awaits a task and writes how long it took as a developer line; the value (or
// the failure, then without a line) passes through unchanged.

#include <qcoro/qcorotask.h>

#include <QString>
#include <cstdint>
#include <type_traits>

#include "foundation/app_logger.h"
#include "foundation/async/clock.h"

namespace qm {

// "任务 <name> 耗时: <ms> ms Or <µs> microseconds"
inline QString measuredTimeLine(const QString& name, std::int64_t elapsedMicros) {
    return QStringLiteral("任务 %1 耗时: %2 ms Or %3 microseconds")
        .arg(name)
        .arg(elapsedMicros / 1000)
        .arg(elapsedMicros);
}

template <typename T>
QCoro::Task<T> znMeasureTime(QCoro::Task<T> task, QString name) {
    const std::int64_t start = Clock::current().monotonicMicros();
    if constexpr (std::is_void_v<T>) {
        co_await task;
        AppLogger::debug(measuredTimeLine(name, Clock::current().monotonicMicros() - start));
    } else {
        T value = co_await task;
        AppLogger::debug(measuredTimeLine(name, Clock::current().monotonicMicros() - start));
        co_return value;
    }
}

}  // namespace qm
