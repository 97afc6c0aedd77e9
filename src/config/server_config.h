#pragma once
// Which cloud the program talks to. The environment is fixed when the program is built;
// builds that are not release builds may switch it once at start-up, before the first
// request.

#include <QString>
#include <optional>

#include "foundation/platform/build_target.h"

namespace qm::config {

enum class ServerEnvironment { release, test, local };
using BuildPlatformTarget = qm::BuildPlatformTarget;

QString serverEnvironmentName(ServerEnvironment env);
// The environment of that name; release for any other text.
ServerEnvironment serverEnvironmentFromName(const QString& name);
QString buildPlatformTargetName(BuildPlatformTarget target);
BuildPlatformTarget buildPlatformTargetFromName(const QString& name);

class ServerConfig {
public:
    // The build target fixed at build time (release unless the build named another).
    static BuildPlatformTarget buildPlatformTarget();
    static ServerEnvironment compileEnvironment();
    static ServerEnvironment currentEnvironment();
    static QString compileEnvName();
    static QString currentEnvName();

    // Base address of the cloud API; every request path is appended to it.
    static QString httpBasePath();
    static QString serviceAgreementPath();
    static QString privacyPolicyPath();

    // Selects the environment: a release build always keeps the build-time one; other
    // builds take the named one (none: the build-time one; an unknown name: release).
    static void initServerEnv(const std::optional<QString>& envName = std::nullopt);
    // Where the local environment's API answers, in place of the build's address (a
    // developer's own server); ignored by release builds. None restores the build's.
    static void setLocalApiBase(const std::optional<QString>& address);

    // Tests stand in another build target for the life of the guard.
    using TargetOverride = BuildTargetOverride;
};

}  // namespace qm::config
