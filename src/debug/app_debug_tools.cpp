#include "debug/app_debug_tools.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMap>
#include <QStandardPaths>

#include "config/server_config.h"
#include "core/settings/file_paths.h"
#include "core/settings/global_params.h"
#include "core/settings/storage_service.h"
#include "debug/debug_kit.h"
#include "foundation/app_logger.h"
#include "foundation/build_target.h"

namespace qm::debug {

namespace {

struct Registry {
    QList<DebugAction> actions;
    QMap<QString, std::function<void()>> handlers;
};

Registry& registry() {
    static Registry r;
    return r;
}

void runAction(const QString& key) {
    const auto handler = registry().handlers.value(key);
    if (handler) {
        handler();
        return;
    }
    AppLogger::info(QStringLiteral("developer action %1 has no screen yet").arg(key));
}

QCoro::Task<void> clearSettings() {
    // The start has not opened the store yet: open it for the wipe and leave it closed.
    auto& store = core::StorageService::instance();
    const bool wasOpen = store.isOpen();
    if (!wasOpen) store.open();
    auto clearing = store.clear();
    co_await std::move(clearing);
    if (!wasOpen) store.close();
}

}  // namespace

EnvSwitchConfig AppDebugTools::envSwitchConfig() {
    using config::ServerConfig;
    EnvSwitchConfig c;
    c.environments = {{QStringLiteral("release"), QStringLiteral("Release")},
                      {QStringLiteral("test"), QStringLiteral("Test")},
                      {QStringLiteral("local"), QStringLiteral("Local")}};
    c.compileEnvName = ServerConfig::compileEnvName();
    c.currentEnvName = [] { return ServerConfig::currentEnvName(); };
    c.selectEnvironment = [](std::optional<QString> env, std::optional<QString> localApiBase) {
        ServerConfig::setLocalApiBase(localApiBase);
        ServerConfig::initServerEnv(env);
    };
    c.isRelease = buildPlatformTarget() == BuildPlatformTarget::release;
    c.wipeFolders = {QStringLiteral("db_data")};
    // The folders are not set yet at this point of the start: the platform's own answer.
    c.baseFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    c.markerFileName = kServerEnvOverrideFile;
    c.cacheFolders = [] {
        return QStringList{core::CacheFilePaths::platformCacheBase() +
                           QStringLiteral("/quillmark_pro_cache")};
    };
    c.clearSettings = clearSettings;
    return c;
}

QCoro::Task<void> AppDebugTools::registerTools() {
    DebugKit::registerSwitches(
        {{DebugKit::saveImageOnPrint, QStringLiteral("Save image on print"),
          QStringLiteral("Keeps every printed image in the cache folder"), false},
         {DebugKit::saveCanvasDebugImage, QStringLiteral("Save canvas debug image"),
          QStringLiteral("Keeps the rendered canvas beside the printed image"), false}});
    QList<DebugAction> actions;
    if (buildPlatformTarget() != BuildPlatformTarget::release) {
        actions.append({QStringLiteral("server_env_switch"), QStringLiteral("Server environment"),
                        [] { runAction(QStringLiteral("server_env_switch")); }});
        actions.append({QStringLiteral("template_compat_lab"),
                        QStringLiteral("Template compatibility lab"),
                        [] { runAction(QStringLiteral("template_compat_lab")); }});
    }
    actions.append({QStringLiteral("copy_uuid"), QStringLiteral("Copy UUID"), [] {
                        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
                            QGuiApplication::clipboard()->setText(core::GlobalParams::uuid());
                    }});
    registry().actions = actions;
    AppLogger::info(QStringLiteral("developer tools registered: %1 switches, %2 actions")
                        .arg(DebugRegistry::instance().switches().size())
                        .arg(actions.size()));
    co_return;
}

QList<DebugAction> AppDebugTools::actions() {
    return registry().actions;
}

void AppDebugTools::setActionHandler(const QString& key, std::function<void()> run) {
    registry().handlers.insert(key, std::move(run));
}

void AppDebugTools::reset() {
    registry() = {};
}

}  // namespace qm::debug
