/*
 * Supplies the application's side of the developer tools: the configuration DebugEnvSwitch works
 * from and the actions listed in the debug panel. The configuration is mostly functions that are
 * called later, during the start or a wipe, so it can be built before the settings store is open.
 * The actions carry only a key and texts; AppDebugTools runs whatever handler is registered under
 * that key.
 */
#include "debug_dev/dev_tools.h"

#include <QStandardPaths>

#include "config/server_config.h"
#include "core/settings/file_paths.h"
#include "core/settings/storage_service.h"
#include "debug/app_debug_tools.h"
#include "foundation/platform/build_target.h"

namespace qm::debug {

namespace {

QCoro::Task<void> clearSettings() {
    // The start has not opened the store yet: open it for the wipe and leave it closed.
    auto& store = core::StorageService::instance();
    // A store that was already open stays open, so code using it is not cut off.
    const bool wasOpen = store.isOpen();
    if (!wasOpen) store.open();
    auto clearing = store.clear();
    co_await std::move(clearing);
    if (!wasOpen) store.close();
}

QList<DebugAction> devActions() {
    QList<DebugAction> actions;
    if (buildPlatformTarget() == BuildPlatformTarget::release) return actions;
    // Fixed at registration: it names the environment this start chose.
    const QString envLine = QStringLiteral("当前 ") + config::ServerConfig::currentEnvName() +
                            QStringLiteral(" · 编译期 ") + config::ServerConfig::compileEnvName() +
                            QStringLiteral("，切换后重启生效");
    actions.append({kActionSwitchServerEnv, QStringLiteral("服务器环境"),
                    [envLine] { return envLine; }, QStringLiteral("server"),
                    [](QObject* c) { AppDebugTools::runAction(kActionSwitchServerEnv, c); }});
    actions.append({kActionCompatFixtures, QStringLiteral("模板兼容夹具"),
                    [] { return QStringLiteral("模板兼容协议调试夹具（原样上传，调试后请清理）"); },
                    QStringLiteral("flask"),
                    [](QObject* c) { AppDebugTools::runAction(kActionCompatFixtures, c); }});
    return actions;
}

}  // namespace

EnvSwitchConfig envSwitchConfig() {
    using config::ServerConfig;
    EnvSwitchConfig c;
    c.environments = {{QStringLiteral("release"), QStringLiteral("Release")},
                      {QStringLiteral("test"), QStringLiteral("Test")},
                      {QStringLiteral("local"), QStringLiteral("Local")}};
    c.compileEnvName = ServerConfig::compileEnvName();
    c.currentEnvName = [] { return ServerConfig::currentEnvName(); };
    // Also called with both values empty when the start falls back, which clears any local address
    // along with the choice.
    c.selectEnvironment = [](std::optional<QString> env, std::optional<QString> localApiBase) {
        ServerConfig::setLocalApiBase(localApiBase);
        ServerConfig::initServerEnv(env);
    };
    c.isRelease = buildPlatformTarget() == BuildPlatformTarget::release;
    c.wipeFolders = {QStringLiteral("db_data")};
    // The folders are not set yet at this point of the start: the platform's own answer.
    c.baseFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    c.markerFileName = kServerEnvOverrideFile;
    // A function, so the path is worked out when the wipe happens and not when the configuration
    // is built.
    c.cacheFolders = [] {
        return QStringList{core::CacheFilePaths::platformCacheBase() +
                           QStringLiteral("/quillmark_pro_cache")};
    };
    c.clearSettings = clearSettings;
    return c;
}

void installDevTools() {
    AppDebugTools::setDevToolsRegistrar(devActions);
}

}  // namespace qm::debug
