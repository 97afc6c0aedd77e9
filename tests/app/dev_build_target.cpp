// Makes this copy of the program a developer build: it honours the server-environment marker,
// so a test can point it at a cloud on the loopback address. The release program ignores the
// marker by design.

#include "foundation/build_target.h"

namespace {
const qm::BuildTargetOverride developerBuild(qm::BuildPlatformTarget::test);
}  // namespace
