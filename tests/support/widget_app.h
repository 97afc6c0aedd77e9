#pragma once
// One QApplication for a test executable that builds widgets. Made before any test runs, so
// no plain core or GUI application is made first.

#include <QApplication>

#include "headless.h"

namespace qm::test {

inline QApplication& widgetApp() {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return *app;
    static int argc = 1;
    static char name[] = "qm_tests";
    static char* argv[] = {name, nullptr};
    chooseHeadlessPlatform();
    static auto* app = new QApplication(argc, argv);
    return *app;
}

}  // namespace qm::test
