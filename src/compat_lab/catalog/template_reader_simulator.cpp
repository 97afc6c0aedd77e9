/*
 * Offers a few simulated reader profiles and keeps the id of the chosen one in a single shared
 * object. setProfile looks the id up, hands the matching policy to the host's hook where that is
 * allowed, then records the id and signals the change. The active profile and its label are worked
 * out from that id on each call, not stored.
 */
#include "compat_lab/catalog/template_reader_simulator.h"

#include "compat/template_compat.h"
#include "compat_lab/host/compat_lab_cloud.h"
#include "compat_lab/host/compat_lab_host.h"
#include "foundation/platform/build_target.h"

namespace qm::compat_lab {

namespace {

// Gives -1 to 12, plus 99 on request, a kind the other profiles do not know.
QSet<qint64> kinds(bool withFuture) {
    QSet<qint64> k{-1};
    for (qint64 i = 0; i <= 12; ++i) k.insert(i);
    if (withFuture) k.insert(99);
    return k;
}

}  // namespace

QList<compat::TemplateCompatReaderProfile> templateCompatReaderProfiles() {
    const QStringList all = compat::TemplateCompat::supportedFeatures();
    const QSet<QString> every(all.begin(), all.end());
    QSet<QString> future = every;
    future.insert(QStringLiteral("future.x"));
    return {
        {QStringLiteral("next-1x"), QStringLiteral("next-1x（1.2.0 全能力）"),
         QStringLiteral("1.2.0"), QStringLiteral("1.2.0"), every, kinds(false)},
        {QStringLiteral("v2"), QStringLiteral("v2（2.0.0 全能力+）"), QStringLiteral("2.0.0"),
         QStringLiteral("2.0.0"), future, kinds(true)},
        {QStringLiteral("old"), QStringLiteral("old（1.0.0 读取器 + 新版门禁）"),
         QStringLiteral("1.0.0"), QStringLiteral("1.0.0"),
         QSet<QString>{QStringLiteral("pattern.rotationBaseBox")}, kinds(false)},
    };
}

TemplateReaderSimulator& TemplateReaderSimulator::instance() {
    static TemplateReaderSimulator simulator;
    return simulator;
}

// The id "current" matches no profile and so gives none, which sends activeLabel to the host's
// label.
std::optional<compat::TemplateCompatReaderProfile> TemplateReaderSimulator::activeProfile() const {
    for (const auto& p : templateCompatReaderProfiles())
        if (p.id == profileId_) return p;
    return std::nullopt;
}

QString TemplateReaderSimulator::activeLabel() const {
    if (const auto p = activeProfile()) return p->label;
    return labConfig().currentProfileLabel;
}

bool TemplateReaderSimulator::canSetPolicy() {
    // The host gives the hook only outside release builds; never simulate in one regardless.
    const auto& config = PcTemplateCompatConfig::current();
    return config && config->setPolicy && buildPlatformTarget() != BuildPlatformTarget::release;
}

// Both tests are needed: setProfile records an id even when no policy could be set.
bool TemplateReaderSimulator::isSimulating() const {
    return activeProfile().has_value() && canSetPolicy();
}

// An unknown id clears the simulated policy. The policy and id are both in place before the
// signal, so listeners that inspect again see the new reader.
void TemplateReaderSimulator::setProfile(const QString& id) {
    std::optional<compat::TemplateCompatReaderProfile> found;
    for (const auto& p : templateCompatReaderProfiles())
        if (p.id == id) found = p;
    if (canSetPolicy())
        labConfig().setPolicy(found ? std::optional(found->toPolicy()) : std::nullopt);
    profileId_ = found ? found->id : QStringLiteral("current");
    emit profileChanged();
}

}  // namespace qm::compat_lab

#include "moc_template_reader_simulator.cpp"
