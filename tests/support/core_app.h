#pragma once
// One QCoreApplication for a test executable, made on first use, so event loops, queued calls
// and real timers work inside tests; and a way to wait for a coroutine that also passes its
// failure on (QCoro::waitFor never returns when the awaited task fails).

#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace qm::test {

inline QCoreApplication& coreApp() {
    if (auto* app = QCoreApplication::instance()) return *app;
    static int argc = 1;
    static char name[] = "qm_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Handles every event already posted (and those they post in turn).
inline void drainEvents() {
    coreApp();
    for (int i = 0; i < 100; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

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

}  // namespace qm::test
