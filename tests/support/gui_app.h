#pragma once
// One QGuiApplication for a test executable that lays out text or registers fonts. Made
// before any test runs (fonts need a GUI application, and a plain core application made first
// would block it).

#include <QGuiApplication>

#include "headless.h"

namespace qm::test {

inline QGuiApplication& guiApp() {
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return *app;
    static int argc = 1;
    static char name[] = "qm_tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: at exit the font cache it clears is already gone.
    chooseHeadlessPlatform();
    static auto* app = new QGuiApplication(argc, argv);
    return *app;
}

}  // namespace qm::test
