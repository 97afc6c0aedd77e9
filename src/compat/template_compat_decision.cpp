/*
 * Turns an inspection result into what may be done with the template. The source of a template and
 * the mode for shared ones give an enforcement through TemplateOpenPolicy, and resolve combines
 * that with the result's level and hits. The mode comes from a text fixed at build time, which is
 * parsed on each request. The toString functions give the qualified enumerator names.
 */
#include "compat/template_compat_decision.h"

#ifndef QM_SHARED_TEMPLATE_OPEN_MODE
// A definition supplied by the build must be a quoted string literal, because QStringLiteral takes
// it at compile time further down.
#define QM_SHARED_TEMPLATE_OPEN_MODE ""
#endif

namespace qm::compat {

// Tests for one enumerator and names the other otherwise, so a third value added to the enum would
// be reported as compatible. The same holds for SharedTemplateOpenMode below.
QString toString(TemplateCompatEnforcement v) {
    return v == TemplateCompatEnforcement::strict
               ? QStringLiteral("TemplateCompatEnforcement.strict")
               : QStringLiteral("TemplateCompatEnforcement.compatible");
}

QString toString(TemplateCompatGateDecision v) {
    switch (v) {
        case TemplateCompatGateDecision::open:
            return QStringLiteral("TemplateCompatGateDecision.open");
        case TemplateCompatGateDecision::openReadOnly:
            return QStringLiteral("TemplateCompatGateDecision.openReadOnly");
        case TemplateCompatGateDecision::prompt:
            return QStringLiteral("TemplateCompatGateDecision.prompt");
        case TemplateCompatGateDecision::unsupported:
            return QStringLiteral("TemplateCompatGateDecision.unsupported");
    }
    // Reached for a value without a case of its own, which yields a null string. The other
    // switches here end the same way.
    return {};
}

QString toString(TemplateOpenSource v) {
    switch (v) {
        case TemplateOpenSource::own:
            return QStringLiteral("TemplateOpenSource.own");
        case TemplateOpenSource::sharedLibrary:
            return QStringLiteral("TemplateOpenSource.sharedLibrary");
        case TemplateOpenSource::sharedToken:
            return QStringLiteral("TemplateOpenSource.sharedToken");
    }
    return {};
}

QString toString(SharedTemplateOpenMode v) {
    return v == SharedTemplateOpenMode::compatible
               ? QStringLiteral("SharedTemplateOpenMode.compatible")
               : QStringLiteral("SharedTemplateOpenMode.followGate");
}

QString toString(TemplateCompatOpenDecision v) {
    switch (v) {
        case TemplateCompatOpenDecision::open:
            return QStringLiteral("TemplateCompatOpenDecision.open");
        case TemplateCompatOpenDecision::openReadOnly:
            return QStringLiteral("TemplateCompatOpenDecision.openReadOnly");
        case TemplateCompatOpenDecision::cancel:
            return QStringLiteral("TemplateCompatOpenDecision.cancel");
        case TemplateCompatOpenDecision::update:
            return QStringLiteral("TemplateCompatOpenDecision.update");
    }
    return {};
}

QString toString(TemplateCompatUpdateAvailability v) {
    switch (v) {
        case TemplateCompatUpdateAvailability::available:
            return QStringLiteral("TemplateCompatUpdateAvailability.available");
        case TemplateCompatUpdateAvailability::none:
            return QStringLiteral("TemplateCompatUpdateAvailability.none");
        case TemplateCompatUpdateAvailability::unknown:
            return QStringLiteral("TemplateCompatUpdateAvailability.unknown");
    }
    return {};
}

namespace TemplateCompatDecision {

TemplateCompatGateDecision resolve(const TemplateCompatResult& result,
                                   TemplateCompatEnforcement enforcement) {
    using D = TemplateCompatGateDecision;
    // A foreign or unrecognisable document cannot be shown at all, whatever the level.
    if (result.hasHit(QStringLiteral("structure.marten")) ||
        result.hasHit(QStringLiteral("structure.unknown"))) {
        // This has to come before the level is looked at: inspect marks these documents as
        // blocked, and strict enforcement would otherwise answer with prompt.
        return D::unsupported;
    }
    const bool compatible = enforcement == TemplateCompatEnforcement::compatible;
    switch (result.level) {
        case TemplateCompatLevel::ok:
        case TemplateCompatLevel::warning:
            // A warning opens just like ok, under both enforcements; a caller that wants to
            // mention it must look at the level itself.
            return D::open;
        case TemplateCompatLevel::danger:
            return compatible ? D::openReadOnly : D::prompt;
        case TemplateCompatLevel::blocked:
            if (!compatible) return D::prompt;
            // A blocked result from inspect that gets this far has the newer-version hit, so
            // compatible enforcement opens it read-only. A blocked result built without that hit
            // is unsupported.
            return result.hasHit(QStringLiteral("template.version.newer")) ? D::openReadOnly
                                                                           : D::unsupported;
    }
    // Covers a level value outside the enumerators with the most restrictive answer.
    return D::unsupported;
}

}  // namespace TemplateCompatDecision

// Names the shared sources one by one, so a source added later counts as not shared, and is judged
// strictly, until it is listed here.
bool TemplateOpenPolicy::isShared() const {
    return source == TemplateOpenSource::sharedLibrary || source == TemplateOpenSource::sharedToken;
}

// Both conditions matter, since sharedMode defaults to compatible even for an own template. Own
// with compatible stays strict, sharedToken with compatible is lenient, and sharedToken with
// followGate is strict.
bool TemplateOpenPolicy::bypassSharedGate() const {
    return isShared() && sharedMode == SharedTemplateOpenMode::compatible;
}

TemplateCompatEnforcement TemplateOpenPolicy::enforcement() const {
    return bypassSharedGate() ? TemplateCompatEnforcement::compatible
                              : TemplateCompatEnforcement::strict;
}

namespace SharedTemplateOpenModeText {

std::optional<SharedTemplateOpenMode> tryParse(const QString& text) {
    const QString t = text.trimmed().toLower();
    if (t.isEmpty()) return std::nullopt;
    if (t == QLatin1String("compatible")) return SharedTemplateOpenMode::compatible;
    // The text is already lower case here, so the literal must be too: " FollowGate " matches,
    // while "follow gate" does not.
    if (t == QLatin1String("followgate")) return SharedTemplateOpenMode::followGate;
    return std::nullopt;
}

}  // namespace SharedTemplateOpenModeText

SharedTemplateOpenMode sharedTemplateOpenModeFrom(const QString& configured) {
    const QString t = configured.trimmed();
    // Blank text must be handled before tryParse, which answers none for blank and unknown names
    // alike, although the two lead to different modes. Spaces alone give compatible, whereas a
    // misspelling such as "compatable" gives followGate and with it the strict enforcement.
    if (t.isEmpty()) return SharedTemplateOpenMode::compatible;
    return SharedTemplateOpenModeText::tryParse(t).value_or(SharedTemplateOpenMode::followGate);
}

SharedTemplateOpenMode resolveSharedTemplateOpenMode() {
    return sharedTemplateOpenModeFrom(QStringLiteral(QM_SHARED_TEMPLATE_OPEN_MODE));
}

}  // namespace qm::compat
