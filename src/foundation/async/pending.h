#pragma once
// Pending<T>: a result that is completed, or failed, at most once and awaited by any number of
// coroutines (co_await pending). Copies share one result. Completing a second time does
// nothing and reports false, so a late printer answer or a time-out racing a reply never
// throws. Waiters are resumed in the order they started waiting, inside the completing call.

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <variant>
#include <vector>

namespace qm {

template <typename T = void>
class Pending {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    struct Awaiter;
    struct State {
        std::optional<Stored> value;
        std::exception_ptr error;
        bool done = false;
        std::vector<Awaiter*> waiters;
    };

    struct Awaiter {
        std::shared_ptr<State> state;
        std::coroutine_handle<> handle;
        bool queued = false;

        explicit Awaiter(std::shared_ptr<State> s) : state(std::move(s)) {}
        Awaiter(const Awaiter&) = delete;
        Awaiter& operator=(const Awaiter&) = delete;
        ~Awaiter() {
            // A coroutine destroyed while it waits must not be resumed later.
            if (queued) std::erase(state->waiters, this);
        }
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> h) {
            handle = h;
            queued = true;
            state->waiters.push_back(this);
        }
        T await_resume() const {
            if (state->error) std::rethrow_exception(state->error);
            if constexpr (!std::is_void_v<T>) return *state->value;
        }
    };

public:
    using value_type = T;

    Pending() : state_(std::make_shared<State>()) {}

    // Completes with a value; false (and no change) when already completed or failed.
    template <typename U = T>
    requires(!std::is_void_v<U>) bool complete(U value) {
        if (state_->done) return false;
        state_->value.emplace(std::move(value));
        return settle();
    }
    template <typename U = T>
    requires std::is_void_v<U>
    bool complete() {
        if (state_->done) return false;
        state_->value.emplace();
        return settle();
    }

    // Fails with an error; false (and no change) when already completed or failed.
    bool completeError(std::exception_ptr error) {
        if (state_->done) return false;
        state_->error = error ? error : std::make_exception_ptr(std::runtime_error("failed"));
        return settle();
    }
    template <typename E>
    requires(!std::is_same_v<std::decay_t<E>, std::exception_ptr>) bool completeError(E error) {
        return completeError(std::make_exception_ptr(std::move(error)));
    }

    bool isCompleted() const { return state_->done; }
    bool hasError() const { return state_->done && state_->error; }
    // The value when completed with one.
    std::optional<Stored> peek() const { return hasError() ? std::nullopt : state_->value; }
    std::exception_ptr error() const { return state_->error; }
    int waiterCount() const { return static_cast<int>(state_->waiters.size()); }
    // Copies share the result; this tells whether two handles are the same result.
    bool sameAs(const Pending& other) const { return state_ == other.state_; }

    Awaiter operator co_await() const { return Awaiter(state_); }
    QCoro::Task<T> wait() const {
        const Pending keep = *this;
        co_return co_await keep;
    }

private:
    bool settle() {
        auto keep = state_;
        keep->done = true;
        while (!keep->waiters.empty()) {
            Awaiter* w = keep->waiters.front();
            keep->waiters.erase(keep->waiters.begin());
            w->queued = false;
            w->handle.resume();
        }
        return true;
    }

    std::shared_ptr<State> state_;
};

// Completes the pending result unless it has already completed; never raises.
template <typename T>
requires(!std::is_void_v<T>) void znCompleteSafe(Pending<T>& pending, T value) {
    if (!pending.isCompleted()) pending.complete(std::move(value));
}
// Without a value: for results that carry none (void) or may be empty (optional).
template <typename T>
void znCompleteSafe(Pending<T>& pending) {
    if (pending.isCompleted()) return;
    if constexpr (std::is_void_v<T>) {
        pending.complete();
    } else {
        pending.complete(T{});
    }
}
// Fails the pending result unless it has already completed; never raises.
template <typename T, typename E>
void znCompleteErrorSafe(Pending<T>& pending, E error) {
    if (!pending.isCompleted()) pending.completeError(std::move(error));
}

}  // namespace qm
