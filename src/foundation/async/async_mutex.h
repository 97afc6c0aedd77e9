#pragma once
// AsyncMutex: mutual exclusion between coroutines of one thread. `co_await m.lock()` gives a
// Guard that unlocks when it goes; when the mutex is free the lock is taken inside the call,
// without suspending. Waiters are served first come, first served: unlock hands the mutex
// straight to the oldest waiter and resumes it inside the unlocking call, so nobody can
// overtake a waiter.

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <deque>
#include <type_traits>
#include <utility>

namespace qm {

namespace detail {
template <typename R>
struct TaskValue {
    using type = R;
    static constexpr bool isTask = false;
};
template <typename V>
struct TaskValue<QCoro::Task<V>> {
    using type = V;
    static constexpr bool isTask = true;
};
}  // namespace detail

class AsyncMutex {
public:
    class [[nodiscard]] Guard {
    public:
        Guard() = default;
        explicit Guard(AsyncMutex* m) : mutex_(m) {}
        Guard(Guard&& o) noexcept : mutex_(std::exchange(o.mutex_, nullptr)) {}
        Guard& operator=(Guard&& o) noexcept {
            if (this != &o) {
                unlock();
                mutex_ = std::exchange(o.mutex_, nullptr);
            }
            return *this;
        }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() { unlock(); }
        void unlock() {
            if (auto* m = std::exchange(mutex_, nullptr)) m->unlock();
        }
        bool ownsLock() const { return mutex_ != nullptr; }

    private:
        AsyncMutex* mutex_ = nullptr;
    };

    class LockAwaiter {
    public:
        explicit LockAwaiter(AsyncMutex& m) : mutex_(m) {}
        // Moved only before it waits (when co_await takes it over).
        LockAwaiter(LockAwaiter&& o) noexcept : mutex_(o.mutex_) {}
        LockAwaiter(const LockAwaiter&) = delete;
        LockAwaiter& operator=(const LockAwaiter&) = delete;
        ~LockAwaiter() {
            // A coroutine destroyed while it waits leaves the queue.
            if (queued_) std::erase(mutex_.waiters_, this);
        }
        bool await_ready() noexcept { return mutex_.tryLock(); }
        void await_suspend(std::coroutine_handle<> h) {
            handle_ = h;
            queued_ = true;
            mutex_.waiters_.push_back(this);
        }
        Guard await_resume() noexcept { return Guard(&mutex_); }

    private:
        friend class AsyncMutex;
        AsyncMutex& mutex_;
        std::coroutine_handle<> handle_;
        bool queued_ = false;
    };

    AsyncMutex() = default;
    AsyncMutex(const AsyncMutex&) = delete;
    AsyncMutex& operator=(const AsyncMutex&) = delete;

    LockAwaiter lock() { return LockAwaiter(*this); }

    // Takes the lock when it is free and nobody waits; the caller then calls unlock().
    bool tryLock() {
        if (locked_) return false;
        locked_ = true;
        return true;
    }

    // Releases the lock, or passes it to the oldest waiter.
    void unlock() {
        if (waiters_.empty()) {
            locked_ = false;
            return;
        }
        LockAwaiter* next = waiters_.front();
        waiters_.pop_front();
        next->queued_ = false;
        next->handle_.resume();
    }

    bool isLocked() const { return locked_; }
    int waiterCount() const { return static_cast<int>(waiters_.size()); }

    // Runs fn under the lock and gives its result; fn returns a value or a QCoro::Task.
    template <typename F>
    auto synchronized(F fn)
        -> QCoro::Task<typename detail::TaskValue<std::invoke_result_t<F>>::type> {
        Guard g = co_await lock();
        using R = std::invoke_result_t<F>;
        if constexpr (detail::TaskValue<R>::isTask) {
            co_return co_await fn();
        } else {
            co_return fn();
        }
    }

private:
    bool locked_ = false;
    std::deque<LockAwaiter*> waiters_;
};

}  // namespace qm
