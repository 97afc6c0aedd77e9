#pragma once
// One QCoreApplication for a test executable, made on first use, so event loops, queued calls
// and real timers work inside tests.

#include <QCoreApplication>
#include <QEventLoop>

namespace qm::test {

inline QCoreApplication& coreApp() {
    if (auto* app = QCoreApplication::instance()) return *app;
    static int argc = 1;
    static char name[] = "qm_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Handles every event already posted (and those they post in turn).
inline void drainEvents() {
    coreApp();
    for (int i = 0; i < 100; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace qm::test
