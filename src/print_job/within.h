#pragma once
// Waiting with a limit: the value of a task, or none when the time on the current clock ran
// out first. The task's failure passes through; a task that ends later is left to run.

#include <qcoro/qcorotask.h>

#include <optional>

#include "foundation/async/clock.h"
#include "foundation/async/pending.h"

namespace qm::print {

template <class T>
QCoro::Task<std::optional<T>> within(QCoro::Task<T> task, std::int64_t ms) {
    Pending<std::optional<T>> out;
    auto relay = [](QCoro::Task<T> t, Pending<std::optional<T>> o) -> QCoro::Task<void> {
        try {
            T v = co_await std::move(t);
            znCompleteSafe(o, std::optional<T>(std::move(v)));
        } catch (...) {
            if (!o.isCompleted()) o.completeError(std::current_exception());
        }
    }(std::move(task), out);
    Q_UNUSED(relay);
    Timer timer = Timer::singleShot(ms, [out]() mutable { znCompleteSafe(out); });
    co_return co_await out;
}

}  // namespace qm::print
