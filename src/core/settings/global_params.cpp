/*
 * Holds process-wide facts about the device, the application and the current user behind one
 * mutex. init gathers the device identifier and versions through the replaceable Platform
 * functions and publishes them together; attachRoot adds callbacks for the user and unit, which
 * count only while their context object lives. With nothing attached, uuid falls back to the
 * device identifier, userId to a default and currentUnit to millimetres, whereas uiContext throws.
 * Until init first finishes, the device and version texts are empty.
 */
#include "core/settings/global_params.h"

#include <QCryptographicHash>
#include <QMutex>
#include <QSysInfo>
#include <exception>
#include <stdexcept>

#include "core/settings/app_setting_storage_service.h"
#include "core/settings/language_service.h"
#include "foundation/app_logger.h"
#include "foundation/ids.h"
#include "foundation/platform/device_package_info.h"

namespace qm::core {

namespace {

// Built on first use, with defaultPlatform() called during construction, so that function must not
// touch paramsState() itself; its lambdas run later.
struct ParamsState {
    QMutex mutex;
    GlobalParams::Platform platform = GlobalParams::defaultPlatform();
    QString deviceUdid;
    QString appversion;
    QString systemVersion;
    QString systemType;
    std::optional<GlobalParams::RootState> root;
};

ParamsState& paramsState() {
    static ParamsState s;
    return s;
}

// Mixed into the machine id so the identifier sent to the cloud cannot be traced back to it.
const QByteArray kDeviceSalt = QByteArrayLiteral("quillmark-desk/device-id/v1");

QString platformSystemType() {
#if defined(Q_OS_WIN)
    return QStringLiteral("Windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macOS");
#elif defined(Q_OS_LINUX)
    return QStringLiteral("Linux");
#else
    return QSysInfo::kernelType();
#endif
}

// Tries three sources in order: the platform's identifier, the one stored by an earlier run, and a
// new random one that is stored for the next run.
QCoro::Task<QString> resolveDeviceUdid(const GlobalParams::Platform& platform) {
    QString error;
    try {
        const QString id = platform.deviceIdentifier ? platform.deviceIdentifier() : QString();
        // Thrown so that an empty identifier takes the same path as a failing call.
        if (id.isEmpty()) throw std::runtime_error("Device UDID is empty");
        co_return id;  // used as it is, not stored
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    const std::optional<QString> stored = AppSettingStorageService::getDeviceUdid();
    AppLogger::error(QString::fromUtf8("获取设备UDID失败: ") + error +
                     QString::fromUtf8(" 读取缓存的UDID: ") +
                     stored.value_or(QString::fromUtf8("null")));
    if (stored && !stored->isEmpty()) co_return *stored;
    const QString fresh = ids::uuidV4();
    // A store that fails is logged by the store; the run goes on with the new identifier.
    AppSettingStorageService::setDeviceUdid(fresh);
    AppLogger::info(QString::fromUtf8("生成并缓存新的设备UDID: ") + fresh);
    co_return fresh;
}

}  // namespace

GlobalParams::Platform GlobalParams::defaultPlatform() {
    return Platform{
        .deviceIdentifier = [] { return hashedMachineId(); },
        // Both wait until the package and the device information have been read.
        .appVersion = [] { return DevicePackageInfo::devicePackageInfo()->appVersion(); },
        .systemVersion = [] { return DevicePackageInfo::devicePackageInfo()->systemVersion(); },
        .systemType = platformSystemType(),
    };
}

void GlobalParams::setPlatform(Platform platform) {
    QMutexLocker lock(&paramsState().mutex);
    paramsState().platform = std::move(platform);
}

// SHA-256 over the machine id followed by the salt, as 64 hex digits. Changing the salt or the
// order would give devices a new identifier. Without a machine id the result is empty, which sends
// resolveDeviceUdid to the stored one.
QString GlobalParams::hashedMachineId() {
    const QByteArray machine = QSysInfo::machineUniqueId();
    if (machine.isEmpty()) return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(machine);
    h.addData(kDeviceSalt);
    return QString::fromLatin1(h.result().toHex());
}

QCoro::Task<void> GlobalParams::init() {
    Platform platform;
    {
        // Copied in a short scope: the mutex must be free before the first co_await, as the
        // getters would otherwise block during the wait.
        QMutexLocker lock(&paramsState().mutex);
        platform = paramsState().platform;
    }
    const QString udid = co_await resolveDeviceUdid(platform);
    // Awaited as statements, never inside a conditional expression (miscompiled here).
    QString app;
    if (platform.appVersion) app = co_await platform.appVersion();
    QString sys;
    if (platform.systemVersion) sys = co_await platform.systemVersion();
    // Locked only after the last wait, so the four values change in one step.
    QMutexLocker lock(&paramsState().mutex);
    paramsState().deviceUdid = udid;
    paramsState().appversion = app;
    paramsState().systemVersion = sys;
    paramsState().systemType = platform.systemType;
}

QString GlobalParams::deviceUdid() {
    QMutexLocker lock(&paramsState().mutex);
    return paramsState().deviceUdid;
}

QString GlobalParams::appversion() {
    QMutexLocker lock(&paramsState().mutex);
    return paramsState().appversion;
}

QString GlobalParams::systemVersion() {
    QMutexLocker lock(&paramsState().mutex);
    return paramsState().systemVersion;
}

QString GlobalParams::systemType() {
    QMutexLocker lock(&paramsState().mutex);
    return paramsState().systemType;
}

void GlobalParams::attachRoot(RootState root) {
    QMutexLocker lock(&paramsState().mutex);
    paramsState().root = std::move(root);
}

void GlobalParams::detachRoot() {
    QMutexLocker lock(&paramsState().mutex);
    paramsState().root.reset();
}

namespace {
// The root state while its context lives; the getters call into it without the lock held.
std::optional<GlobalParams::RootState> liveRoot() {
    QMutexLocker lock(&paramsState().mutex);
    // A destroyed context counts as detached, even if detachRoot was not called. The copy returned
    // below lets callbacks use GlobalParams themselves; under the lock they would deadlock, since
    // QMutex is not recursive.
    if (!paramsState().root || paramsState().root->context.isNull()) return std::nullopt;
    return paramsState().root;
}
}  // namespace

QObject* GlobalParams::context() {
    const auto root = liveRoot();
    return root ? root->context.data() : nullptr;
}

QString GlobalParams::uuid() {
    if (const auto root = liveRoot(); root && root->user) {
        // A user with an empty uuid falls back to the device identifier too.
        if (const auto user = root->user(); user && !user->uuid.isEmpty()) return user->uuid;
    }
    return deviceUdid();
}

QString GlobalParams::userId() {
    if (const auto root = liveRoot(); root && root->user) {
        if (const auto user = root->user()) return QString::number(user->userId);
    }
    return kDefaultUserId;
}

SupportedUnit GlobalParams::currentUnit() {
    // Both the callback and its answer may be missing; either case ends in millimetres. The stored
    // unit setting is not consulted here.
    if (const auto root = liveRoot(); root && root->unit) {
        if (const auto unit = root->unit()) return *unit;
    }
    return SupportedUnit::mm;
}

model::UiContext GlobalParams::uiContext() {
    // There is no fallback here, so a view must be attached first; the locale then comes from the
    // current language, not from that view.
    if (!liveRoot()) throw std::logic_error("no view is attached");
    const auto language = LanguageService::instance().currentLanguageOrEnglish();
    return model::UiContext{QLocale(locale(language).toString())};
}

void GlobalParams::reset() {
    QMutexLocker lock(&paramsState().mutex);
    paramsState().platform = defaultPlatform();
    paramsState().deviceUdid.clear();
    paramsState().appversion.clear();
    paramsState().systemVersion.clear();
    paramsState().systemType.clear();
    paramsState().root.reset();
}

bool FeatureToggleConfig::isHidden(const QString& feature) {
    // The match is exact and case-sensitive, so "Excel" would not be hidden.
    return feature == QLatin1String("excel") || feature == QLatin1String("fontUpload");
}

}  // namespace qm::core
