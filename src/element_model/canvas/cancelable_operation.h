#pragma once
// An asynchronous job whose result can be withheld: cancelling stops the delivery of the
// result, not the job itself, which runs to its end.

#include <QCoro/QCoroTask>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace qm::model {

class CancelableOperationBase {
public:
    virtual ~CancelableOperationBase() = default;
    virtual void cancel() = 0;
    virtual bool isCanceled() const = 0;
    // The job has finished, with a value or a failure.
    virtual bool isCompleted() const = 0;
};

template <class T>
class CancelableOperation : public CancelableOperationBase {
    struct State {
        bool completed = false;
        bool canceled = false;
        std::optional<T> value;
        std::exception_ptr error;
        std::vector<std::function<void()>> onDone;  // run once: completion or cancel
        std::vector<std::coroutine_handle<>> waiters;

        void settle() {
            auto callbacks = std::exchange(onDone, {});
            auto handles = std::exchange(waiters, {});
            for (auto& f : callbacks) f();
            for (auto h : handles) h.resume();
        }
    };

public:
    // Starts watching the job; the job is already running (tasks start eagerly).
    static std::shared_ptr<CancelableOperation> fromTask(QCoro::Task<T> task) {
        auto op = std::shared_ptr<CancelableOperation>(new CancelableOperation);
        drive(op->state_, std::move(task));
        return op;
    }

    void cancel() override {
        if (state_->canceled || state_->completed) {
            state_->canceled = true;
            return;
        }
        state_->canceled = true;
        state_->settle();
    }
    bool isCanceled() const override { return state_->canceled; }
    bool isCompleted() const override { return state_->completed; }

    // onValue or onError runs once when the job ends, unless it was cancelled before.
    void then(std::function<void(const T&)> onValue,
              std::function<void(std::exception_ptr)> onError = {}) {
        auto st = state_;
        auto deliver = [st, onValue = std::move(onValue), onError = std::move(onError)] {
            if (st->canceled) return;
            if (st->error) {
                if (onError) onError(st->error);
            } else if (onValue) {
                onValue(*st->value);
            }
        };
        if (st->completed || st->canceled) {
            deliver();
        } else {
            st->onDone.push_back(std::move(deliver));
        }
    }

    // The job's value, or none once cancelled; a failure of the job is rethrown.
    QCoro::Task<std::optional<T>> valueOrCancellation() {
        auto st = state_;
        // A named awaiter, built before the co_await (see foundation/async/await_built.h): a
        // second destruction here released the shared state early.
        Awaiter awaiter{st};
        co_await awaiter;
        if (st->canceled) co_return std::nullopt;
        if (st->error) std::rethrow_exception(st->error);
        // A copy: QCoro moves from any non-const lvalue handed to co_return, which would empty
        // the value for the next waiter.
        co_return std::optional<T>(st->value);
    }

private:
    CancelableOperation() : state_(std::make_shared<State>()) {}

    struct Awaiter {
        std::shared_ptr<State> st;
        bool await_ready() const noexcept { return st->completed || st->canceled; }
        void await_suspend(std::coroutine_handle<> h) { st->waiters.push_back(h); }
        void await_resume() const noexcept {}
    };

    static QCoro::Task<> drive(std::shared_ptr<State> st, QCoro::Task<T> task) {
        try {
            st->value = co_await std::move(task);
        } catch (...) {
            st->error = std::current_exception();
        }
        st->completed = true;
        if (!st->canceled) st->settle();
    }

    std::shared_ptr<State> state_;
};

}  // namespace qm::model
