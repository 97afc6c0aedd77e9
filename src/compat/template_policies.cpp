/*
 * Supplies the policy describing this program as a reader and lets a debug policy replace it for
 * inspections. The override is one optional shared behind a mutex; pcInspectPolicy and
 * isDebugSimulatingUpgrade both see it through effectiveDebugPolicy, which ignores it in release
 * builds. pcTemplatePolicy never consults it.
 */
#include "compat/template_policies.h"

#include <mutex>

#include "compat/template_compat.h"
#include "foundation/platform/build_target.h"

namespace qm::compat {

namespace {

std::mutex debugMutex;
std::optional<TemplateVersionPolicy> debugInspectPolicy;

// Returns a copy, so the caller can use the policy after the lock is released.
std::optional<TemplateVersionPolicy> effectiveDebugPolicy() {
    if (buildPlatformTarget() == BuildPlatformTarget::release) {
        return std::nullopt;
    }
    std::lock_guard lock(debugMutex);
    return debugInspectPolicy;
}

}  // namespace

const TemplateVersionPolicy& pcTemplatePolicy() {
    // Built once, on the first call. readerVersion and knownEditTypes stay empty, which leaves
    // readVersion and editTypes to their fallbacks.
    static const TemplateVersionPolicy policy{
        .readerCapabilityVersion = kTemplateFormatVersion,
        .supported =
            [] {
                QSet<QString> ids;
                for (const QString& id : TemplateCompat::supportedFeatures()) {
                    if (id != QLatin1String("pattern.freeRotation") &&
                        id != QLatin1String("canvas.halfInch") &&
                        id != QLatin1String("canvas.paperFixedLength")) {
                        ids.insert(id);
                    }
                }
                return ids;
            }(),
        .writerApp = TemplateWriterAppJson::fromValue(Json("label_pc")),
    };
    return policy;
}

TemplateVersionPolicy pcInspectPolicy() {
    return effectiveDebugPolicy().value_or(pcTemplatePolicy());
}

bool isDebugSimulatingUpgrade() {
    return effectiveDebugPolicy().has_value();
}

void setDebugInspectPolicy(const std::optional<TemplateVersionPolicy>& policy) {
    std::lock_guard lock(debugMutex);
    debugInspectPolicy = policy;
}

// Sets both optional fields, so the profile's own version and kinds apply instead of the
// fallbacks.
TemplateVersionPolicy TemplateCompatReaderProfile::toPolicy() const {
    return TemplateVersionPolicy{
        .readerCapabilityVersion = readerCapabilityVersion,
        .supported = supported,
        .writerApp = TemplateWriterApp::labelPc,
        .readerVersion = readerVersion,
        .knownEditTypes = knownEditTypes,
    };
}

}  // namespace qm::compat
