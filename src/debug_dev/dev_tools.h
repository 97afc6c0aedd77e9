#pragma once
// The developer tools proper, linked only into builds that carry them: the server-environment
// switch's configuration and the developer actions of the debug panel. A release program never
// links this library, so none of its texts or symbols are in it.

#include <QString>

#include "debug_dev/debug_env_switch.h"

namespace qm::debug {

inline const QString kActionSwitchServerEnv = QStringLiteral("vantage.switch_server_env");
inline const QString kActionCompatFixtures = QStringLiteral("template_compat_fixtures");
inline const QString kServerEnvOverrideFile = QStringLiteral("server_env_override.json");

// The three environments, the build's and the current one, the selection through the server
// configuration, whether this is a release build, "db_data" to wipe under the
// application-data folder and the marker "server_env_override.json" there.
EnvSwitchConfig envSwitchConfig();

// Installs the registrar AppDebugTools::registerTools() runs: outside release builds the
// actions of the environment switch and the compatibility lab, ahead of the panel's own.
void installDevTools();

}  // namespace qm::debug
