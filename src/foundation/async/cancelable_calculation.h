#pragma once
// CancelableCalculation<T>: one asynchronous computation and the value of its last finished
// run. The first `result()` starts a run; requests made while it runs share it; later requests
// get the stored value until it is cleared. The owner can cancel the pending request (its
// waiters get CancelableCalculationCancelledError), clear everything, or re-execute: start
// afresh so that whoever waits receives the new run's value. A cancelled run is not stopped;
// its outcome is dropped.
//
// A computation that fails stores nothing and fails the waiters of its cycle with its error;
// the next `result()` starts a new cycle.

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "foundation/async/pending.h"

namespace qm {

class CancelableCalculationCancelledError : public std::exception {
public:
    const char* what() const noexcept override { return "CancelableCalculationCancelledError"; }
};

template <typename T>
class CancelableCalculation {
public:
    using Execute = std::function<QCoro::Task<T>()>;

    explicit CancelableCalculation(Execute execute) : core_(std::make_shared<Core>()) {
        core_->execute = std::move(execute);
    }
    // A computation that answers at once.
    template <typename F>
    requires(std::is_convertible_v<std::invoke_result_t<F>, T>) explicit CancelableCalculation(F fn)
        : CancelableCalculation(Execute([fn]() -> QCoro::Task<T> { co_return fn(); })) {}

    CancelableCalculation(const CancelableCalculation&) = delete;
    CancelableCalculation& operator=(const CancelableCalculation&) = delete;
    // Whoever still waits is told the calculation is gone.
    ~CancelableCalculation() { clear(); }

    // The stored value, else the value of the running cycle, else of a new run.
    QCoro::Task<T> result() {
        auto core = core_;
        // A copy: QCoro moves from a non-const lvalue handed to co_return, which would
        // empty the stored value for every later request.
        if (core->result) co_return T(*core->result);
        if (!isCalculating()) start(core);
        const Pending<T> request = *core->completer;
        co_return co_await request;
    }

    bool isCalculating() const {
        const auto& op = core_->operation;
        return op && !op->done && !op->cancelled;
    }

    // Fails the pending request with the cancellation error and drops the run in flight; a
    // stored value stays. The run is dropped before the waiters hear of it, so one that asks
    // again from its cancellation handler starts a new run instead of joining the dead one.
    void cancel() {
        std::optional<Pending<T>> waiting = std::exchange(core_->completer, std::nullopt);
        if (core_->operation) {
            core_->operation->cancelled = true;
            core_->operation.reset();
        }
        if (waiting) znCompleteErrorSafe(*waiting, CancelableCalculationCancelledError{});
    }

    void clear() {
        cancel();
        core_->result.reset();
        core_->completer.reset();
    }

    // While running: a new run replaces the current one for the same waiters. Otherwise:
    // everything is cleared and a new cycle starts.
    QCoro::Task<T> reExecute() {
        auto core = core_;
        if (isCalculating()) {
            core->operation->cancelled = true;
            launch(core);
        } else {
            clear();
            start(core);
        }
        const Pending<T> request = *core->completer;
        co_return co_await request;
    }

    // The value of the last finished run, if one is stored.
    std::optional<T> storedResult() const { return core_->result; }
    bool hasResult() const { return core_->result.has_value(); }

private:
    struct Run {
        bool done = false;
        bool cancelled = false;
    };
    struct Core {
        Execute execute;
        std::optional<Pending<T>> completer;
        std::shared_ptr<Run> operation;
        std::optional<T> result;
    };

    // Steps without a wait run whole on the one thread, so no lock is needed around them.
    static void start(const std::shared_ptr<Core>& core) {
        core->result.reset();
        core->completer.emplace();  // in place before any run can finish
        launch(core);
    }

    static void launch(const std::shared_ptr<Core>& core) {
        auto run = std::make_shared<Run>();
        core->operation = run;
        runOnce(core, run);
    }

    // Detached: it ends by itself and keeps the state alive until then.
    static QCoro::Task<void> runOnce(std::shared_ptr<Core> core, std::shared_ptr<Run> run) {
        std::optional<T> value;
        std::exception_ptr failure;
        try {
            value.emplace(co_await core->execute());
        } catch (...) {
            failure = std::current_exception();
        }
        if (run->cancelled) co_return;  // the outcome of a dropped run is ignored
        run->done = true;
        if (core->operation == run) core->operation.reset();
        if (failure) {
            if (core->completer) znCompleteErrorSafe(*core->completer, failure);
            co_return;
        }
        core->result = value;
        if (core->completer) znCompleteSafe(*core->completer, std::move(*value));
    }

    std::shared_ptr<Core> core_;
};

}  // namespace qm
