#pragma once
// Runs a test in a named time zone with clock changes (TZ and tzset()), restored afterwards.

#include <QByteArray>
#include <ctime>

namespace qm::test {

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone)
        : had_(qEnvironmentVariableIsSet("TZ")), old_(qgetenv("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone() {
        if (had_)
            qputenv("TZ", old_);
        else
            qunsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    bool had_;
    QByteArray old_;
};

}  // namespace qm::test
