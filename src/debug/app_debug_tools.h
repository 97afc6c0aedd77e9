#pragma once
// The developer tools the start-up sets up: the server-environment switch's configuration, the
// developer switches and the developer actions.

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <functional>

#include "debug/debug_env_switch.h"

namespace qm::debug {

struct DebugAction {
    QString key;
    QString title;
    // Built each time the panel is built; none: no subtitle.
    std::function<QString()> subtitle;
    QString icon;  // "server", "flask", "copy"
    // context: the panel, for actions that open dialogs or pages over it.
    std::function<void(QObject* context)> run;
};

class AppDebugTools {
public:
    // The three environments, the build's and the current one, the selection through the
    // server configuration, whether this is a release build, "db_data" to wipe under the
    // application-data folder and the marker "server_env_override.json" there.
#ifdef QM_DEV_TOOLS
    static EnvSwitchConfig envSwitchConfig();
#endif

    // register: registers the switches "save_image_on_print" and "save_canvas_debug_image" (values
    // from the settings store) and the actions: the environment switch and the compatibility lab
    // outside release builds, "copy_uuid" always. Without the developer tools built in it
    // registers nothing, and the switches read false.
    static QCoro::Task<void> registerTools();

    static QList<DebugAction> actions();
    // The debug panel's screens fill these in; until then the actions only log. The copy
    // action copies by itself and calls its handler with the text copied.
    static void setActionHandler(const QString& key, std::function<void(QObject*)> run);
    static void setCopyHandler(std::function<void(QObject*, const QString& copied)> done);
    // Either image switch on: the print preview opens the image cache folder.
    static bool shouldOpenImageCache();

    static void reset();  // tests
};

inline const QString kActionCopyUuid = QStringLiteral("copy_uuid");
#ifdef QM_DEV_TOOLS
inline const QString kActionSwitchServerEnv = QStringLiteral("vantage.switch_server_env");
inline const QString kActionCompatFixtures = QStringLiteral("template_compat_fixtures");
inline const QString kServerEnvOverrideFile = QStringLiteral("server_env_override.json");
#endif

}  // namespace qm::debug
