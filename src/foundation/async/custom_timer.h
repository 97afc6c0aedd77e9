#pragma once
// CustomTimer: a restartable one-second ticker. start/onlyStart do nothing while it runs; stop
// halts it so the next start makes a new one; dispose forgets it. The shared ticker of live
// date and time elements is built on it.

#include <functional>

#include "foundation/async/clock.h"

namespace qm {

class CustomTimer {
public:
    // Called on every tick of a timer started by onlyStart; read at each tick, so setting it
    // after the start takes effect from the next tick.
    std::function<void()> onTick;

    bool isActive() const { return timer_.isActive(); }

    // A new one-second periodic timer calling callback, unless one is running (which keeps
    // its own callback).
    void start(std::function<void()> callback) {
        if (isActive()) return;
        timer_ = Timer::periodic(kPeriodMs, std::move(callback));
    }
    void onlyStart() {
        start([this] {
            if (onTick) onTick();
        });
    }
    void stop() { timer_.cancel(); }
    void dispose() { stop(); }

private:
    static constexpr int kPeriodMs = 1000;
    Timer timer_;
};

}  // namespace qm
