#pragma once
// Time as the program sees it. Everything that reads the time or waits goes through the
// current Clock, so tests can put a FakeClock in place and move time by hand.
//
// Timers come from the clock as well:
//   qm::Timer t = qm::Timer::singleShot(15'000, [&] { onTimeout(); });   // once
//   qm::Timer p = qm::Timer::periodic(6 * 3600'000, [&] { clean(); });   // until cancelled
//   t.cancel();  // or let the handle go: a destroyed handle cancels its timer
//   co_await qm::delayMs(200);                                          // inside a coroutine
// Callbacks run on the thread that started the timer, from its event loop.
//
// Under the system clock these are Qt timers. Under a FakeClock nothing fires until the test
// calls advanceMs (or advanceMicros): every timer that falls due inside the step fires, in
// order of due time (equal times in the order they were started), and while a callback runs
// the clock reads that timer's due time. A timer that is already due when it is started (a
// zero delay) also fires on the next turn of the event loop, so a zero-length pause behaves
// as a yield without the test's help.

#include <QDateTime>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QObject;

namespace qm {

namespace detail {
struct TimerState;
}

class Clock {
public:
    virtual ~Clock() = default;
    // Wall time, microseconds since the epoch.
    virtual std::int64_t nowMicros() const = 0;
    // Monotonic milliseconds from an arbitrary start.
    virtual std::int64_t monotonicMs() const = 0;
    // Monotonic microseconds from the same start, for measuring short work.
    virtual std::int64_t monotonicMicros() const { return monotonicMs() * 1000; }

    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(nowMicros() / 1000); }

    // Starts the timer described by the state; used by Timer.
    virtual void arm(const std::shared_ptr<detail::TimerState>& timer) = 0;

    // The clock in use; the system clock unless a test installed another one.
    static Clock& current();
    // Installs a clock for the life of the returned guard.
    class Override {
    public:
        explicit Override(Clock& clock);
        ~Override();
        Override(const Override&) = delete;
        Override& operator=(const Override&) = delete;

    private:
        Clock* previous_;
    };
};

class SystemClock : public Clock {
public:
    std::int64_t nowMicros() const override;
    std::int64_t monotonicMs() const override;
    std::int64_t monotonicMicros() const override;
    void arm(const std::shared_ptr<detail::TimerState>& timer) override;
};

class FakeClock : public Clock {
public:
    explicit FakeClock(std::int64_t startMicros = 1'700'000'000'000'000);
    ~FakeClock() override;
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    std::int64_t nowMicros() const override { return micros_; }
    std::int64_t monotonicMs() const override { return monoMicros_ / 1000; }
    std::int64_t monotonicMicros() const override { return monoMicros_; }
    void setNowMicros(std::int64_t m) { micros_ = m; }
    // Moves both clocks forward, firing the timers that fall due on the way.
    virtual void advanceMs(std::int64_t ms) { advanceMicros(ms * 1000); }
    void advanceMicros(std::int64_t micros);
    // Timers started on this clock that have not fired (one-shot) or been cancelled.
    int activeTimerCount() const;

    void arm(const std::shared_ptr<detail::TimerState>& timer) override;

private:
    void fireDue();
    void postDueCheck();

    std::int64_t micros_;
    std::int64_t monoMicros_ = 0;
    std::uint64_t nextOrder_ = 0;
    std::vector<std::shared_ptr<detail::TimerState>> timers_;
    std::unique_ptr<QObject> context_;
    bool dueCheckPosted_ = false;
};

// A handle to one timer of the current clock. Move-only; destroying or reassigning the handle
// cancels its timer.
class [[nodiscard]] Timer {
public:
    Timer() = default;
    ~Timer();
    Timer(Timer&& other) noexcept;
    Timer& operator=(Timer&& other) noexcept;
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Calls fn once after ms milliseconds (0 or less: on the next turn of the event loop).
    static Timer singleShot(std::int64_t ms, std::function<void()> fn);
    // Calls fn every ms milliseconds until cancelled.
    static Timer periodic(std::int64_t ms, std::function<void()> fn);

    // True until a one-shot timer has fired or the timer has been cancelled.
    bool isActive() const;
    void cancel();
    // Lets the timer run on without the handle (a one-shot that nobody needs to cancel).
    void detach();

private:
    static Timer start(std::int64_t ms, bool periodic, std::function<void()> fn);
    std::shared_ptr<detail::TimerState> state_;
};

// Awaitable pause of the current clock: co_await delayMs(n). When the awaiting coroutine is
// destroyed while it waits, the timer is cancelled with it.
class DelayAwaiter {
public:
    explicit DelayAwaiter(std::int64_t ms) : ms_(ms) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) {
        timer_ = Timer::singleShot(ms_, [h] { h.resume(); });
    }
    void await_resume() const noexcept {}

private:
    std::int64_t ms_;
    Timer timer_;
};

inline DelayAwaiter delayMs(std::int64_t ms) {
    return DelayAwaiter(ms);
}

}  // namespace qm
