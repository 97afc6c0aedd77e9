#pragma once
// Whether this is a release build, fixed when the program is built. Kept this low so that
// every library can ask, the template reader's debug policy among them.

#include <optional>

namespace qm {

enum class BuildPlatformTarget { test, release };

// The build target of this build (release unless the build named "test").
BuildPlatformTarget buildPlatformTarget();

// Tests stand in another build target for the life of the guard.
class BuildTargetOverride {
public:
    explicit BuildTargetOverride(BuildPlatformTarget target);
    ~BuildTargetOverride();
    BuildTargetOverride(const BuildTargetOverride&) = delete;
    BuildTargetOverride& operator=(const BuildTargetOverride&) = delete;

private:
    std::optional<BuildPlatformTarget> previous_;
};

}  // namespace qm
