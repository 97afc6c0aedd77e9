/*
 * Assembles the lab's host configuration from the global parameters and keeps one installed copy
 * for the process. apply() is the usual way in: it builds, installs and logs, and current() then
 * hands out the installed copy. The global parameters are read while building, so later changes to
 * them show only after another apply().
 */
#include "debug/pc_template_compat_config.h"

#include "compat/template_policies.h"
#include "core/settings/global_params.h"
#include "foundation/app_logger.h"
#include "foundation/platform/build_target.h"

namespace qm::debug {

namespace {
std::optional<PcTemplateCompatConfig>& installed() {
    static std::optional<PcTemplateCompatConfig> c;
    return c;
}
}  // namespace

PcTemplateCompatConfig PcTemplateCompatConfig::build() {
    PcTemplateCompatConfig c;
    c.writeVersion = compat::kTemplateFormatVersion;
    c.writerApp = compat::TemplateWriterApp::labelPc;
    c.appVersion = core::GlobalParams::appversion();
    c.deviceId = core::GlobalParams::deviceUdid();
    c.currentProfileLabel = QStringLiteral("current（当前 App 1.1.0）");
    // Asks for the policy at each call instead of keeping one, so a caller sees the policy in
    // force at that moment.
    c.currentPolicy = [] { return compat::pcInspectPolicy(); };
    // In a release build the function stays empty, and calling an empty std::function throws, so
    // callers test it first.
    if (buildPlatformTarget() != BuildPlatformTarget::release)
        c.setPolicy = [](std::optional<compat::TemplateVersionPolicy> policy) {
            compat::setDebugInspectPolicy(policy);
        };
    // Common label sizes, in millimetres.
    c.paperPresets = {{50, 33}, {100, 150}, {70, 38}, {50, 70}, {40, 30}, {60, 40}};
    for (auto app : {compat::TemplateWriterApp::label, compat::TemplateWriterApp::labelPc,
                     compat::TemplateWriterApp::pebble, compat::TemplateWriterApp::marten,
                     compat::TemplateWriterApp::unknown})
        c.writerApps << compat::TemplateWriterAppJson::text(app);
    c.featureToggles = {
        QStringLiteral("pattern.rotationBaseBox"), QStringLiteral("text.layout.scaled"),
        QStringLiteral("text.orientation.arc"),    QStringLiteral("text.fontRef"),
        QStringLiteral("shape.roundedCorner"),     QStringLiteral("shape.dashValues"),
        QStringLiteral("shape.triangle"),          QStringLiteral("picture.filter"),
        QStringLiteral("text.excelBinding"),       QStringLiteral("canvas.printBg")};
    return c;
}

const PcTemplateCompatConfig& PcTemplateCompatConfig::apply() {
    const auto& c = install(build());
    AppLogger::info(QStringLiteral("template compatibility host: writer %1, version %2")
                        .arg(compat::TemplateWriterAppJson::text(c.writerApp), c.appVersion));
    return c;
}

const PcTemplateCompatConfig& PcTemplateCompatConfig::install(PcTemplateCompatConfig config) {
    // The single copy is overwritten in place, so a reference from an earlier install() or apply()
    // shows the new contents; after reset() it must not be used.
    installed() = std::move(config);
    return *installed();
}

const std::optional<PcTemplateCompatConfig>& PcTemplateCompatConfig::current() {
    return installed();
}

void PcTemplateCompatConfig::reset() {
    installed().reset();
}

}  // namespace qm::debug
