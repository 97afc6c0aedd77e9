#include "debug/app_debug_tools.h"

#include <QMap>

#include "debug/debug_kit.h"
#include "foundation/app_logger.h"

namespace qm::debug {

namespace {

struct Registry {
    std::function<QList<DebugAction>()> registrar;
    QList<DebugAction> actions;
    QMap<QString, std::function<void(QObject*)>> handlers;
    std::function<void(QObject*, const QString&)> copied;
};

Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

QCoro::Task<void> AppDebugTools::registerTools() {
    if (!registry().registrar) {
        registry().actions = {};
        co_return;
    }
    registry().actions = registry().registrar();
    AppLogger::info(QStringLiteral("developer tools registered: %1 switches, %2 actions")
                        .arg(DebugRegistry::instance().switches().size())
                        .arg(registry().actions.size()));
}

void AppDebugTools::setDevToolsRegistrar(std::function<QList<DebugAction>()> registrar) {
    registry().registrar = std::move(registrar);
}

void AppDebugTools::runAction(const QString& key, QObject* context) {
    const auto handler = registry().handlers.value(key);
    if (handler) {
        handler(context);
        return;
    }
    AppLogger::info(QStringLiteral("developer action %1 has no screen yet").arg(key));
}

void AppDebugTools::notifyCopied(QObject* context, const QString& copied) {
    if (registry().copied) registry().copied(context, copied);
}

QList<DebugAction> AppDebugTools::actions() {
    return registry().actions;
}

void AppDebugTools::setActionHandler(const QString& key, std::function<void(QObject*)> run) {
    registry().handlers.insert(key, std::move(run));
}

void AppDebugTools::setCopyHandler(std::function<void(QObject*, const QString&)> done) {
    registry().copied = std::move(done);
}

bool AppDebugTools::shouldOpenImageCache() {
    return DebugKit::saveImageOnPrintEnabled() || DebugKit::saveCanvasDebugImageEnabled();
}

void AppDebugTools::reset() {
    // The registrar is the build's, installed once at start.
    auto registrar = std::move(registry().registrar);
    registry() = {};
    registry().registrar = std::move(registrar);
}

}  // namespace qm::debug
