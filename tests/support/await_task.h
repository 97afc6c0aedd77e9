#pragma once
// Runs a coroutine to its end inside a test, keeping its value or its failure.

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <exception>
#include <memory>
#include <optional>

#include "support/core_app.h"

namespace qm::test {

template <class T>
struct TaskResult {
    std::optional<T> value;
    std::exception_ptr error;
    bool finished = false;

    // The failure as the type the test expects; an empty optional when it is another one.
    template <class E>
    std::optional<E> errorAs() const {
        if (!error) return std::nullopt;
        try {
            std::rethrow_exception(error);
        } catch (const E& e) {
            return e;
        } catch (...) {
            return std::nullopt;
        }
    }
};

// Starts the task; the caller turns the event loop (pump) until it finishes.
template <class T>
class Running {
public:
    explicit Running(QCoro::Task<T> task) : wrapper_(wrap(std::move(task), result_)) {}
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
    bool finished() const { return result_.finished; }
    const TaskResult<T>& result() const { return result_; }
    // Turns the event loop until the task ends (a guard of 30 s against a hang).
    const TaskResult<T>& wait() {
        coreApp();
        QElapsedTimer guard;
        guard.start();
        while (!result_.finished && guard.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                            50);
        return result_;
    }

private:
    static QCoro::Task<void> wrap(QCoro::Task<T> task, TaskResult<T>& out) {
        try {
            out.value.emplace(co_await std::move(task));
        } catch (...) {
            out.error = std::current_exception();
        }
        out.finished = true;
    }
    TaskResult<T> result_;
    QCoro::Task<void> wrapper_;
};

template <class T>
TaskResult<T> awaitTask(QCoro::Task<T> task) {
    Running<T> running(std::move(task));
    return running.wait();
}

// Turns the event loop until the condition holds (a guard of 30 s against a hang).
template <class F>
bool pumpUntil(F condition) {
    coreApp();
    QElapsedTimer guard;
    guard.start();
    while (!condition() && guard.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return condition();
}

// Runs a task without a value to its end (a guard of 30 s against a hang); true once it ended.
// The flag lives with the task's own frame, so a task left unfinished writes nothing freed.
inline bool runToEnd(QCoro::Task<void> task) {
    auto done = std::make_shared<bool>(false);
    auto wrapper = [](QCoro::Task<void> t, std::shared_ptr<bool> d) -> QCoro::Task<void> {
        co_await std::move(t);
        *d = true;
    }(std::move(task), done);
    return pumpUntil([&] { return *done; });
}

}  // namespace qm::test
