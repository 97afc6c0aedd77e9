#include "debug/pc_template_compat_config.h"

#include "compat/template_feature_catalogue.h"
#include "compat/template_policies.h"
#include "core/settings/global_params.h"
#include "foundation/app_logger.h"
#include "foundation/build_target.h"

namespace qm::debug {

namespace {
std::optional<PcTemplateCompatConfig>& installed() {
    static std::optional<PcTemplateCompatConfig> c;
    return c;
}
}  // namespace

const PcTemplateCompatConfig& PcTemplateCompatConfig::apply() {
    PcTemplateCompatConfig c;
    c.currentWriteVersion = compat::kTemplateFormatVersion;
    c.writerApp = compat::TemplateWriterApp::labelPc;
    c.appVersion = core::GlobalParams::appversion();
    c.deviceId = core::GlobalParams::deviceUdid();
    if (buildPlatformTarget() != BuildPlatformTarget::release)
        c.setReaderPolicy = [](std::optional<compat::TemplateVersionPolicy> policy) {
            compat::setDebugInspectPolicy(policy);
        };
    // The common label sizes of the lab's sample documents, in millimetres.
    c.paperPresets = {{QStringLiteral("40 × 30"), 40, 30},
                      {QStringLiteral("50 × 30"), 50, 30},
                      {QStringLiteral("60 × 40"), 60, 40},
                      {QStringLiteral("100 × 150"), 100, 150}};
    for (auto app : {compat::TemplateWriterApp::label, compat::TemplateWriterApp::labelPc,
                     compat::TemplateWriterApp::pebble, compat::TemplateWriterApp::marten,
                     compat::TemplateWriterApp::unknown})
        c.writerAppNames << compat::TemplateWriterAppJson::text(app);
    for (const auto& feature : compat::TemplateFeatureCatalogue::entries())
        c.featureNames << QString::fromLatin1(feature.id);
    installed() = std::move(c);
    AppLogger::info(QStringLiteral("template compatibility host: writer %1, version %2")
                        .arg(compat::TemplateWriterAppJson::text(installed()->writerApp),
                             installed()->appVersion));
    return *installed();
}

const std::optional<PcTemplateCompatConfig>& PcTemplateCompatConfig::current() {
    return installed();
}

void PcTemplateCompatConfig::reset() {
    installed().reset();
}

}  // namespace qm::debug
