#pragma once
// Test programs run without a display unless one is asked for: ctest lists them with no
// environment of their own, and a shell with no display must list and run them as CI does.

#include <QtGlobal>

namespace qm::test {

inline void chooseHeadlessPlatform() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

}  // namespace qm::test
