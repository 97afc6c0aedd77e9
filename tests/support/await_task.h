#pragma once
// Runs a coroutine to its end inside a test, keeping its value or its failure. The waits
// sleep in the event loop between events (no core kept busy) and give up after a guard
// against a hang, saying on stderr what they waited for and where.

#include <QCoro/QCoroTask>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "support/core_app.h"

namespace qm::test {

// How long a wait lasts before it counts as a hang: long against any work a test waits for,
// on two cores kept busy by other tests (a 35-megapixel photo took 37 s there); ctest's own
// limit still ends a whole test that hangs.
inline constexpr std::chrono::milliseconds kWaitGuard = std::chrono::seconds(240);

// Where a wait was asked for: the caller's file and line, filled in by default arguments.
struct WaitSite {
    const char* file;
    int line;
};

// Turns the event loop, sleeping until the next event, until done() holds or the guard runs
// out; true when done() holds. wakeEvery also wakes the loop for conditions that no event
// announces (a flag a worker sets); zero waits for events alone. On a timeout it says so.
inline bool waitOnEventLoop(const std::function<bool()>& done, std::chrono::milliseconds guard,
                            std::chrono::milliseconds wakeEvery, const char* what, WaitSite site) {
    coreApp();
    if (done()) return true;
    bool expired = false;
    QTimer guardTimer;
    guardTimer.setSingleShot(true);
    QObject::connect(&guardTimer, &QTimer::timeout, [&expired] { expired = true; });
    guardTimer.start(guard);
    QTimer wake;
    if (wakeEvery.count() > 0) wake.start(wakeEvery);
    while (!done() && !expired)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (done()) return true;
    std::fprintf(stderr, "%s:%d: timed out after %.1f s waiting for %s\n", site.file, site.line,
                 std::chrono::duration<double>(guard).count(), what);
    return false;
}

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
    // Turns the event loop until the task ends or the guard runs out. The task ends only in
    // an event, so nothing but events wakes the wait.
    const TaskResult<T>& wait(std::chrono::milliseconds guard = kWaitGuard,
                              const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
        waitOnEventLoop([this] { return result_.finished; }, guard, {}, "a task to finish",
                        {file, line});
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

// Runs the task to its end; an unfinished result (neither value nor error) after the guard.
template <class T>
TaskResult<T> awaitTask(QCoro::Task<T> task, std::chrono::milliseconds guard = kWaitGuard,
                        const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    Running<T> running(std::move(task));
    return running.wait(guard, file, line);
}

// The task's value, its failure rethrown here; a task that did not finish fails the test.
template <class T>
T awaitValue(QCoro::Task<T> task, const char* file = __builtin_FILE(),
             int line = __builtin_LINE()) {
    Running<T> running(std::move(task));
    const auto& r = running.wait(kWaitGuard, file, line);
    if (!r.finished) throw std::runtime_error("the task did not finish");
    if (r.error) std::rethrow_exception(r.error);
    return *r.value;
}

// Turns the event loop until the condition holds (guarded against a hang); the loop
// also wakes every few milliseconds, for conditions no event announces.
template <class F>
bool pumpUntil(F condition, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    return waitOnEventLoop([&condition] { return bool(condition()); }, kWaitGuard,
                           std::chrono::milliseconds(10), "a condition to hold", {file, line});
}

// Runs a task without a value to its end (guarded against a hang); true once it ended.
// The flag lives with the task's own frame, so a task left unfinished writes nothing freed.
inline bool runToEnd(QCoro::Task<void> task, const char* file = __builtin_FILE(),
                     int line = __builtin_LINE()) {
    auto done = std::make_shared<bool>(false);
    auto wrapper = [](QCoro::Task<void> t, std::shared_ptr<bool> d) -> QCoro::Task<void> {
        co_await std::move(t);
        *d = true;
    }(std::move(task), done);
    return waitOnEventLoop([&] { return *done; }, kWaitGuard, {}, "a task to finish", {file, line});
}

}  // namespace qm::test
