/*
 * Keeps one process-wide pointer to the clock in use, which starts at the system clock. A guard
 * swaps it atomically for its own clock and puts the former one back when it ends.
 */
#include "foundation/clock.h"

#include <QElapsedTimer>
#include <atomic>
#include <chrono>

namespace qm {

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

Clock& Clock::current() { return *currentClock().load(); }

Clock::Override::Override(Clock& clock) : previous_(currentClock().exchange(&clock)) {}
// Nested guards must end in reverse order, as each restores the clock it replaced.
Clock::Override::~Override() { currentClock().store(previous_); }

std::int64_t SystemClock::nowMicros() const {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t SystemClock::monotonicMs() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace qm
