#pragma once
// A fake cloud, a client pointed at it and fixed identity values for the service tests.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/http/network_service.h"
#include "core/settings/global_params.h"
#include "foundation/app_logger.h"
#include "support/await_task.h"
#include "support/fake_cloud.h"

namespace qm::test {

inline QCoro::Task<QString> readyText(QString s) {
    co_return s;
}

// The application comes before the server so its sockets have an event loop.
struct AppFirst {
    AppFirst() { coreApp(); }
};

struct ServicesTest : ::testing::Test, AppFirst {
    void SetUp() override {
        core::GlobalParams::reset();
        core::GlobalParams::setPlatform(core::GlobalParams::Platform{
            .deviceIdentifier = [] { return QStringLiteral("dev-uuid-1"); },
            .appVersion = [] { return readyText(QStringLiteral("1.2.3")); },
            .systemVersion = [] { return readyText(QStringLiteral("10.0")); },
            .systemType = QStringLiteral("Windows"),
        });
        awaitTask([]() -> QCoro::Task<int> {
            co_await core::GlobalParams::init();
            co_return 0;
        }());
        // Release builds start with the log off; these tests read what it says.
        logWasEnabled = AppLogger::isEnabled();
        AppLogger::setEnabled(true);
        AppLogger::setSink([this](AppLogger::Level, const QString& line) { log << line; });
    }
    void TearDown() override {
        AppLogger::setSink({});
        AppLogger::setEnabled(logWasEnabled);
        core::GlobalParams::reset();
    }

    core::ClientHeaderSources sources(std::optional<QString> token = std::nullopt) {
        core::ClientHeaderSources s = core::ClientHeaderSources::program();
        s.token = [token] { return token; };
        return s;
    }

    FakeCloud cloud;
    core::NetworkService net{QUrl(cloud.baseUrl()), sources()};
    QStringList log;
    bool logWasEnabled = false;
};

}  // namespace qm::test
