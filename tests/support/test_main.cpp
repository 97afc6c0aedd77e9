// The tests' main. Their application objects are never destroyed, so nothing else waits for the
// thread pool as the program's own application does when main() ends: a task still running at
// exit would work in libraries whose finalisers have already run (those opened on first use end
// first).

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThreadPool>

#include "foundation/process/child_process.h"

int main(int argc, char** argv) {
    qm::ChildProcess::useBuiltPrograms(QStringLiteral(QM_BUILT_PROGRAMS_DIR));
    testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    // Pools of their own (picture work) are children of the application.
    if (auto* app = QCoreApplication::instance()) {
        for (auto* pool : app->findChildren<QThreadPool*>()) pool->waitForDone();
    }
    if (auto* pool = QThreadPool::globalInstance()) pool->waitForDone();
    return status;
}
