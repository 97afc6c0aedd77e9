/*
 * Runs one-shot and periodic timers on a replaceable clock. A Timer handle and the clock that arms
 * it share one TimerState: the handle ends it through deactivate(), the clock decides when it is
 * due and passes it to fire(). The system clock backs it with a QTimer that refers to it weakly;
 * the fake clock lists it and fires it when time is advanced or, if already due, from a queued
 * event. Timer state has no lock, so start and cancel a timer on the same thread.
 */
#include "foundation/async/clock.h"

#include <QObject>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>

namespace qm {

namespace detail {

struct TimerState {
    std::function<void()> callback;
    std::int64_t intervalMs = 0;
    bool periodic = false;
    bool active = true;
    // Set while a detached timer keeps itself alive; dropped when it stops.
    std::shared_ptr<TimerState> self;
    // System clock.
    QTimer* qtimer = nullptr;
    // Fake clock.
    std::int64_t dueMicros = 0;
    std::uint64_t order = 0;

    ~TimerState() { releaseQtimer(); }

    void releaseQtimer() {
        if (!qtimer) return;
        qtimer->stop();
        // Never delete a QTimer from inside its own timeout signal.
        qtimer->deleteLater();
        qtimer = nullptr;
    }

    // Stops the timer; the state itself lives on while anyone holds it.
    void deactivate() {
        active = false;
        releaseQtimer();
        auto keep = std::move(self);  // may be the last reference: release after returning
        (void)keep;
    }
};

namespace {
void fire(const std::shared_ptr<TimerState>& s) {
    if (!s->active) return;
    std::shared_ptr<TimerState> keep = s;  // the callback may drop the handle
    // A one-shot goes inactive before its callback runs, so isActive() is already false inside it
    // and the callback can start a new timer on the same handle.
    if (!keep->periodic) keep->deactivate();
    if (keep->callback) keep->callback();
}
}  // namespace

}  // namespace detail

namespace {
SystemClock& systemClock() {
    static SystemClock c;
    return c;
}
std::atomic<Clock*>& currentClock() {
    static std::atomic<Clock*> c{&systemClock()};
    return c;
}
}  // namespace

Clock& Clock::current() {
    return *currentClock().load();
}

// Guards must end in reverse order of creation, since each puts back the clock it found.
Clock::Override::Override(Clock& clock) : previous_(currentClock().exchange(&clock)) {}
Clock::Override::~Override() {
    currentClock().store(previous_);
}

std::int64_t SystemClock::nowMicros() const {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t SystemClock::monotonicMs() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::int64_t SystemClock::monotonicMicros() const {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void SystemClock::arm(const std::shared_ptr<detail::TimerState>& timer) {
    auto* t = new QTimer;
    t->setTimerType(Qt::PreciseTimer);
    t->setSingleShot(!timer->periodic);
    t->setInterval(static_cast<int>(
        std::clamp<std::int64_t>(timer->intervalMs, 0, std::numeric_limits<int>::max())));
    // A strong reference here would form a cycle: the state owns the QTimer, whose connection
    // would own the state.
    std::weak_ptr<detail::TimerState> weak = timer;
    QObject::connect(t, &QTimer::timeout, t, [weak] {
        if (auto s = weak.lock()) detail::fire(s);
    });
    timer->qtimer = t;
    t->start();
}

FakeClock::FakeClock(std::int64_t startMicros)
    : micros_(startMicros), context_(std::make_unique<QObject>()) {}

FakeClock::~FakeClock() = default;

void FakeClock::arm(const std::shared_ptr<detail::TimerState>& timer) {
    timer->dueMicros = monoMicros_ + std::max<std::int64_t>(0, timer->intervalMs) * 1000;
    // Breaks ties between equal due times, so timers fire in the order they were armed.
    timer->order = nextOrder_++;
    timers_.push_back(timer);
    if (timer->dueMicros <= monoMicros_) postDueCheck();
}

void FakeClock::postDueCheck() {
    if (dueCheckPosted_) return;
    dueCheckPosted_ = true;
    // With context_ as receiver, Qt drops the queued call if the clock is destroyed first, so the
    // captured this cannot dangle.
    QMetaObject::invokeMethod(
        context_.get(),
        [this] {
            dueCheckPosted_ = false;
            fireDue();
        },
        Qt::QueuedConnection);
}

void FakeClock::fireDue() {
    advanceMicros(0);
}

// Advancing 30000 from 0 with a 10 ms periodic and a 25 ms one-shot fires at 10000, 20000, 25000
// and 30000. Negative steps count as zero.
void FakeClock::advanceMicros(std::int64_t micros) {
    const std::int64_t target = monoMicros_ + std::max<std::int64_t>(0, micros);
    for (;;) {
        // The search restarts after each callback, which may have armed or cancelled timers.
        // Cancelled states stay listed until this point.
        std::erase_if(timers_, [](const auto& t) { return !t->active; });
        auto next =
            std::min_element(timers_.begin(), timers_.end(), [](const auto& a, const auto& b) {
                return a->dueMicros != b->dueMicros ? a->dueMicros < b->dueMicros
                                                    : a->order < b->order;
            });
        if (next == timers_.end() || (*next)->dueMicros > target) break;
        std::shared_ptr<detail::TimerState> t = *next;
        if (t->dueMicros > monoMicros_) {
            // Wall time moves by the same difference, so an offset made with setNowMicros
            // survives.
            micros_ += t->dueMicros - monoMicros_;
            monoMicros_ = t->dueMicros;
        }
        // Rescheduled before firing, so the callback can still cancel it.
        if (t->periodic) {
            // A period of zero would fire forever within one step.
            t->dueMicros += std::max<std::int64_t>(1, t->intervalMs) * 1000;
            t->order = nextOrder_++;
        }
        detail::fire(t);
    }
    micros_ += target - monoMicros_;
    monoMicros_ = target;
}

int FakeClock::activeTimerCount() const {
    return static_cast<int>(
        std::count_if(timers_.begin(), timers_.end(), [](const auto& t) { return t->active; }));
}

Timer::~Timer() {
    cancel();
}

Timer::Timer(Timer&& other) noexcept : state_(std::move(other.state_)) {}

Timer& Timer::operator=(Timer&& other) noexcept {
    // Without this test, self-assignment would cancel the timer.
    if (this != &other) {
        cancel();
        state_ = std::move(other.state_);
    }
    return *this;
}

Timer Timer::start(std::int64_t ms, bool periodic, std::function<void()> fn) {
    Timer t;
    t.state_ = std::make_shared<detail::TimerState>();
    t.state_->callback = std::move(fn);
    t.state_->intervalMs = std::max<std::int64_t>(0, ms);
    t.state_->periodic = periodic;
    Clock::current().arm(t.state_);
    return t;
}

Timer Timer::singleShot(std::int64_t ms, std::function<void()> fn) {
    return start(ms, false, std::move(fn));
}

Timer Timer::periodic(std::int64_t ms, std::function<void()> fn) {
    return start(ms, true, std::move(fn));
}

bool Timer::isActive() const {
    return state_ && state_->active;
}

void Timer::cancel() {
    if (!state_) return;
    auto s = std::move(state_);
    s->deactivate();
}

void Timer::detach() {
    if (!state_) return;
    // This deliberate self-reference is broken by deactivate(). An inactive state must not get
    // one, as nothing would clear it later.
    if (state_->active) state_->self = state_;
    state_.reset();
}

}  // namespace qm
