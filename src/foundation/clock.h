#pragma once
// Time as the program sees it. Everything that reads the time or waits goes through the
// current Clock, so tests can put a FakeClock in place and move time by hand.

#include <QDateTime>
#include <cstdint>
#include <memory>

namespace qm {

class Clock {
public:
    virtual ~Clock() = default;
    // Wall time, microseconds since the epoch.
    virtual std::int64_t nowMicros() const = 0;
    // Monotonic milliseconds from an arbitrary start.
    virtual std::int64_t monotonicMs() const = 0;

    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(nowMicros() / 1000); }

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
};

class FakeClock : public Clock {
public:
    explicit FakeClock(std::int64_t startMicros = 1'700'000'000'000'000) : micros_(startMicros) {}
    std::int64_t nowMicros() const override { return micros_; }
    std::int64_t monotonicMs() const override { return monoMs_; }
    void setNowMicros(std::int64_t m) { micros_ = m; }
    virtual void advanceMs(std::int64_t ms) {
        micros_ += ms * 1000;
        monoMs_ += ms;
    }

private:
    std::int64_t micros_;
    std::int64_t monoMs_ = 0;
};

}  // namespace qm
