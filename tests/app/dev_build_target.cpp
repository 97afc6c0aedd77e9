// Makes this copy of the program a developer build: it honours the server-environment marker,
// so a test can point it at a cloud on the loopback address. The release program ignores the
// marker by design. With QM_TEST_LIST_TEMPLATES set it also lists the user's templates once
// the services are up, so a test can see the program use its database.

#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QTimer>

#include "core/database/database_service.h"
#include "foundation/app_logger.h"
#include "foundation/platform/build_target.h"
#include "shell/app_service_manager.h"

namespace {
const qm::BuildTargetOverride developerBuild(qm::BuildPlatformTarget::test);

QCoro::Task<void> listTemplates() {
    try {
        auto listing = qm::core::DatabaseService::instance().patternDataDao().queryPatternLists();
        const auto rows = co_await std::move(listing);
        qm::AppLogger::info(QStringLiteral("test: %1 templates listed").arg(rows.size()));
    } catch (const std::exception& e) {
        qm::AppLogger::error(QStringLiteral("test: listing templates failed"),
                             QString::fromUtf8(e.what()));
    }
}

void listTemplatesWhenStarted() {
    if (qEnvironmentVariableIsEmpty("QM_TEST_LIST_TEMPLATES")) return;
    auto* poll = new QTimer(QCoreApplication::instance());
    QObject::connect(poll, &QTimer::timeout, poll, [poll] {
        if (!qm::shell::AppServiceManager::instance().isInitialized()) return;
        poll->stop();
        poll->deleteLater();
        listTemplates();
    });
    poll->start(50);
}
}  // namespace

Q_COREAPP_STARTUP_FUNCTION(listTemplatesWhenStarted)
