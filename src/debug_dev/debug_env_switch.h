#pragma once
// The developer's server-environment switch. The choice is kept in a marker file beside the
// program's data and takes effect at the next start, before anything else reads a setting:
// outside release builds the start reads the marker, wipes the local data first when the marker
// asks for it, and selects the environment. A release build never looks at the marker.

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace qm::debug {

struct EnvSwitchConfig {
    struct Environment {
        QString name;  // "release", "test", "local"
        QString label;
    };
    QList<Environment> environments;
    QString compileEnvName;
    std::function<QString()> currentEnvName;
    // Selects an environment by name; none: the one fixed at build time. localApiBase, when
    // given, is where the local environment's API answers.
    std::function<void(std::optional<QString> envName, std::optional<QString> localApiBase)>
        selectEnvironment;
    bool isRelease = true;
    // Folders under baseFolder deleted by a wipe ("db_data").
    QStringList wipeFolders;
    QString baseFolder;
    QString markerFileName;
    // Emptied by a wipe (the cache and temporary folders).
    std::function<QStringList()> cacheFolders;
    // Empties the settings store, the sign-in token with it.
    std::function<QCoro::Task<void>()> clearSettings;
};

// The marker: {"env": name, "pendingWipe": bool, "localApiBase": address (optional)}. Only
// the boolean true asks for a wipe.
struct EnvSwitchMarker {
    QString env;
    bool pendingWipe = false;
    std::optional<QString> localApiBase;
};

class DebugEnvSwitch {
public:
    static void setConfig(EnvSwitchConfig config);
    static const std::optional<EnvSwitchConfig>& config();

    // The first step of the start. Never fails: a broken marker falls back to the build's own
    // environment, with the failure logged.
    static QCoro::Task<void> processAtStartup();

    // Writes the marker for the next start (temporary name, then renamed). Throws on failure.
    static void scheduleSwitch(const EnvSwitchMarker& marker);
    // The marker in place, or none: a file that is not JSON (logged) or that names no known
    // environment is none. Throws on a local address that is not http(s).
    static std::optional<EnvSwitchMarker> readMarker();

    static void reset();  // tests
};

}  // namespace qm::debug
