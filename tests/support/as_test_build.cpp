// Linked into the developer tools' tests: they run as a build of the test target does, the
// target the developer program is built for.

#include "foundation/platform/build_target.h"

namespace {
const qm::BuildTargetOverride testTargetBuild(qm::BuildPlatformTarget::test);
}  // namespace
