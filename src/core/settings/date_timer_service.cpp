/*
 * Calls the registered callbacks once a second from one shared timer. Adding and removing go
 * through the same static state: addListener starts the timer with the first entry, removeListener
 * cancels it with the last. Nothing locks that state, so calls belong on one thread.
 */
#include "core/settings/date_timer_service.h"

#include <utility>
#include <vector>

#include "foundation/async/clock.h"

namespace qm::core {

namespace {

struct TickerState {
    std::vector<std::pair<const void*, std::function<void()>>> listeners;  // insertion order
    Timer timer;
    bool running = false;
};

TickerState& state() {
    static TickerState s;
    return s;
}

void notifyListeners() {
    // Listeners added or removed during a tick take effect from the next tick.
    const auto snapshot = state().listeners;
    // Looping over the copy stays valid when a callback removes itself; one removed by an earlier
    // callback still runs once more in this tick.
    for (const auto& [key, callback] : snapshot) {
        if (callback) callback();
    }
}

void startTimerIfNeeded() {
    auto& s = state();
    if (s.running || s.listeners.empty()) return;
    s.timer = Timer::periodic(1000, notifyListeners);
    s.running = true;
}

void stopTimerIfNotNeeded() {
    auto& s = state();
    if (!s.running || !s.listeners.empty()) return;
    s.timer.cancel();
    s.timer = Timer();
    s.running = false;
}

}  // namespace

void DateTimerService::addListener(const void* key, std::function<void()> callback) {
    auto& s = state();
    bool present = false;
    // The first callback of a key stays; a repeated key drops the new one.
    for (const auto& l : s.listeners) present = present || l.first == key;
    if (!present) s.listeners.emplace_back(key, std::move(callback));
    startTimerIfNeeded();
}

void DateTimerService::removeListener(const void* key) {
    std::erase_if(state().listeners, [key](const auto& l) { return l.first == key; });
    stopTimerIfNotNeeded();
}

bool DateTimerService::isRunning() {
    return state().running;
}
int DateTimerService::listenerCount() {
    return static_cast<int>(state().listeners.size());
}

}  // namespace qm::core
