#include "ribbonjet/ipp/avahi/avahi_browser.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "support/await_task.h"

namespace rj::ipp {
namespace {

// Without a reachable daemon the browse fails to start, so discovery retries and stays idle.
TEST(AvahiBrowser, NoDaemonFailsTheStart) {
    QTemporaryDir dir;
    const QByteArray saved = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + dir.filePath("none").toUtf8());
    AvahiBrowser browser;
    const auto r = qm::test::awaitTask(
        browser.startBrowse("_ipp._tcp", [](const DnsSdService&, DnsSdChange) {}).then([] {
            return 0;
        }));
    EXPECT_TRUE(r.errorAs<std::runtime_error>());
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", saved);
}

}  // namespace
}  // namespace rj::ipp
