#pragma once
// The application's version and the operating system's product name and version, read once
// and answered to every cloud request header and to the pages that show them.
//
// A read that fails still answers: the version becomes "unknown" and the device fields empty,
// since every cloud request waits on these values.

#include <qcoro/qcorotask.h>

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "foundation/async/pending.h"
#include "foundation/controller_registry.h"

namespace qm {

struct DeviceInfoModel {
    QString deviceModel;    // the product name of the operating system
    QString systemVersion;  // its display version

    bool operator==(const DeviceInfoModel&) const = default;
    // "DeviceInfoModel{deviceModel: …, systemVersion: …, }"
    QString toString() const;
};

inline size_t qHash(const DeviceInfoModel& m, size_t seed = 0) noexcept {
    return ::qHash(m.deviceModel, seed) ^ ::qHash(m.systemVersion, seed);
}

class DeviceInfoUtil {
public:
    // On Windows: the product name and display version from the system's version key; on
    // other systems the platform's pretty name and version. None when nothing can be read.
    static QCoro::Task<std::optional<DeviceInfoModel>> getDeviceInfo();
};

class DevicePackageInfo : public Controller,
                          public std::enable_shared_from_this<DevicePackageInfo> {
public:
    using PackageReader = std::function<QCoro::Task<QString>()>;
    using DeviceReader = std::function<QCoro::Task<std::optional<DeviceInfoModel>>()>;

    // The registered instance, made and registered (which starts both reads) on first use.
    static std::shared_ptr<DevicePackageInfo> devicePackageInfo();

    // Readers are replaceable for tests; by default the application's version and
    // DeviceInfoUtil::getDeviceInfo.
    explicit DevicePackageInfo(PackageReader package = {}, DeviceReader device = {});

    // Starts both reads side by side, without waiting for them.
    void onInit() override;

    // Both wait until both reads are done.
    QCoro::Task<QString> appVersion();
    QCoro::Task<QString> systemVersion();
    QCoro::Task<QString> deviceModel();

    // The application's version: QCoreApplication's, else the build's.
    static QString buildAppVersion();

private:
    QCoro::Task<void> initPackageInfo();
    QCoro::Task<void> initDeviceInfo();
    QCoro::Task<void> awaitInit();

    PackageReader packageReader_;
    DeviceReader deviceReader_;
    QString version_;
    std::optional<DeviceInfoModel> deviceInfo_;
    Pending<void> packageLoaded_;
    Pending<void> deviceLoaded_;
    bool started_ = false;
};

}  // namespace qm
