#pragma once
// Waits for a coroutine inside a foundation test and passes its failure on (QCoro::waitFor never
// returns when the awaited task fails).

#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include "support/core_app.h"

namespace qm::ftest {

using test::coreApp;

namespace detail {
template <typename T>
QCoro::Task<void> capture(QCoro::Task<T>& task,
                          std::optional<std::conditional_t<std::is_void_v<T>, bool, T>>& value,
                          std::exception_ptr& error, bool& done) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            value = true;
        } else {
            value = co_await task;
        }
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
}
}  // namespace detail

// Runs the event loop until the task ends; gives its value or throws its failure.
template <typename T>
T run(QCoro::Task<T>& task) {
    coreApp();
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
    bool done = false;
    auto waiter = detail::capture(task, value, error, done);
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (error) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>) return std::move(*value);
}
template <typename T>
T run(QCoro::Task<T>&& task) {
    return run(task);
}

}  // namespace qm::ftest
