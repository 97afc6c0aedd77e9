#pragma once
// Values every request and record carries: the device identifier, the versions, the system
// type, and the current user and unit as the root view's state holders see them.

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include "core/records/user_model.h"
#include "core/settings/supported_unit.h"
#include "element_model/fonts/text_locale_fallback.h"

namespace qm::core {

class GlobalParams {
public:
    // What the platform answers; tests put their own in place.
    struct Platform {
        // A stable per-machine identifier, never the raw machine id; empty when there is none.
        // May throw.
        std::function<QString()> deviceIdentifier;
        std::function<QCoro::Task<QString>()> appVersion;
        std::function<QCoro::Task<QString>()> systemVersion;
        QString systemType;
    };
    static Platform defaultPlatform();
    static void setPlatform(Platform platform);
    // SHA-256 (hex) of the machine id and the application's salt; empty without a machine id.
    static QString hashedMachineId();

    // Sets the device identifier, the versions and the system type. Once, during start-up.
    static QCoro::Task<void> init();

    static QString deviceUdid();
    static QString appversion();
    static QString systemVersion();
    static QString systemType();

    // The root view's state holders. Until the root view attaches them (and after it
    // detaches) there is no context.
    struct RootState {
        QPointer<QObject> context;
        std::function<std::optional<UserModel>()> user;
        std::function<std::optional<SupportedUnit>()> unit;
    };
    static void attachRoot(RootState root);
    static void detachRoot();

    static QObject* context();
    // The signed-in user's uuid, else the device identifier.
    static QString uuid();
    // The signed-in user's id in decimal, else "default_user".
    static QString userId();
    // The unit of the unit state holder, else millimetres.
    static SupportedUnit currentUnit();
    // The context of the view tree: the interface language's locale. Throws while no root
    // view is attached, so readers without a view (tests, tools) give texts no locale.
    static model::UiContext uiContext();

    // Tests: forget everything init and attachRoot set.
    static void reset();
};

inline const QString kDefaultUserId = QStringLiteral("default_user");

namespace FeatureToggleConfig {
// Features hidden in this build: "excel" and "fontUpload".
bool isHidden(const QString& feature);
}  // namespace FeatureToggleConfig

}  // namespace qm::core
