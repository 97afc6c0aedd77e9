/*
 * Provides the names of the compatibility enums, the JSON spelling of the writing program and the
 * version rules of a policy. Optional policy values fall back to defaults here, so callers ask
 * readVersion and editTypes rather than the fields. isBefore decides whether a document predates
 * the current format, and needsRotationMigration adds the writer to that decision.
 */
#include "compat/template_compat_types.h"

#include "compat/sem_ver.h"

namespace qm::compat {

// A value other than warn is reported as block; the function after it likewise treats whatever is
// not none as lossy.
QString toString(TemplateCompatSeverity v) {
    return v == TemplateCompatSeverity::warn ? QStringLiteral("TemplateCompatSeverity.warn")
                                             : QStringLiteral("TemplateCompatSeverity.block");
}

QString toString(TemplateDataImpact v) {
    return v == TemplateDataImpact::none ? QStringLiteral("TemplateDataImpact.none")
                                         : QStringLiteral("TemplateDataImpact.lossy");
}

QString toString(TemplateCompatLevel v) {
    switch (v) {
        case TemplateCompatLevel::ok:
            return QStringLiteral("TemplateCompatLevel.ok");
        case TemplateCompatLevel::warning:
            return QStringLiteral("TemplateCompatLevel.warning");
        case TemplateCompatLevel::danger:
            return QStringLiteral("TemplateCompatLevel.danger");
        case TemplateCompatLevel::blocked:
            return QStringLiteral("TemplateCompatLevel.blocked");
    }
    return {};
}

QString toString(TemplateCompatShape v) {
    switch (v) {
        case TemplateCompatShape::pebble:
            return QStringLiteral("TemplateCompatShape.pebble");
        case TemplateCompatShape::marten:
            return QStringLiteral("TemplateCompatShape.marten");
        case TemplateCompatShape::unknown:
            return QStringLiteral("TemplateCompatShape.unknown");
    }
    return {};
}

QString toString(TemplateWriterApp v) {
    switch (v) {
        case TemplateWriterApp::label:
            return QStringLiteral("TemplateWriterApp.label");
        case TemplateWriterApp::labelPc:
            return QStringLiteral("TemplateWriterApp.labelPc");
        case TemplateWriterApp::pebble:
            return QStringLiteral("TemplateWriterApp.pebble");
        case TemplateWriterApp::marten:
            return QStringLiteral("TemplateWriterApp.marten");
        case TemplateWriterApp::unknown:
            return QStringLiteral("TemplateWriterApp.unknown");
    }
    return {};
}

namespace TemplateWriterAppJson {

// These spellings are written into documents and read back by fromValue, so changing one makes
// existing files read as unknown. They differ from the toString names, which carry the enum's
// name.
QString text(TemplateWriterApp app) {
    switch (app) {
        case TemplateWriterApp::label:
            return QStringLiteral("label");
        case TemplateWriterApp::labelPc:
            return QStringLiteral("label_pc");
        case TemplateWriterApp::pebble:
            return QStringLiteral("pebble");
        case TemplateWriterApp::marten:
            return QStringLiteral("marten");
        case TemplateWriterApp::unknown:
            return QStringLiteral("unknown");
    }
    return {};
}

TemplateWriterApp fromValue(const Json& value) {
    if (!value.is_string()) return TemplateWriterApp::unknown;
    const std::string& s = value.get_ref<const std::string&>();
    // "edit" and "pc" are accepted on reading but not produced by text(): a document that says
    // "pc" is written back as "label_pc".
    if (s == "edit") return TemplateWriterApp::label;
    if (s == "pc") return TemplateWriterApp::labelPc;
    for (auto app :
         {TemplateWriterApp::label, TemplateWriterApp::labelPc, TemplateWriterApp::pebble,
          TemplateWriterApp::marten, TemplateWriterApp::unknown}) {
        // Going through text() keeps reading and writing in step. The match is exact, so "Label"
        // is unknown. A new enumerator must also be added to this list to be recognised.
        if (json::toQString(s) == text(app)) return app;
    }
    return TemplateWriterApp::unknown;
}

}  // namespace TemplateWriterAppJson

bool TemplateCompatResult::hasHit(const QString& id) const {
    for (const auto& h : hits) {
        if (h.id == id) return true;
    }
    return false;
}

QString TemplateVersionPolicy::readVersion() const {
    return readerVersion.value_or(kTemplateFormatVersion);
}

QSet<qint64> TemplateVersionPolicy::editTypes() const {
    // A set given by the policy replaces the default range instead of extending it; an empty set
    // makes each code unknown.
    if (knownEditTypes) return *knownEditTypes;
    QSet<qint64> all;
    // Both ends are included, which gives 14 codes from -1 to 12.
    for (qint64 code = -1; code <= 12; ++code) all.insert(code);
    return all;
}

bool TemplateVersionPolicy::isBefore(const std::optional<QString>& version) {
    // Missing, empty and unparsable versions all count as older than the current format, so "1.1"
    // is before it because it lacks a third number.
    if (!version || version->isEmpty()) return true;
    const auto v = SemVer::tryParse(*version);
    // The right side is dereferenced unchecked, so kTemplateFormatVersion must remain a valid
    // three-part version. A pre-release of the format version is still before it, while a
    // differing build part makes no difference.
    return !v || *v < *SemVer::tryParse(kTemplateFormatVersion);
}

bool TemplateVersionPolicy::needsRotationMigration(const std::optional<QString>& version,
                                                   const std::optional<QString>& writer) {
    // Wrapping the text in a Json value lets fromValue apply its aliases here as well. A missing
    // writer counts as unknown, which does not exempt an old document from migration; only
    // "pebble" does.
    const TemplateWriterApp app = writer
                                      ? TemplateWriterAppJson::fromValue(Json(json::toStd(*writer)))
                                      : TemplateWriterApp::unknown;
    return isBefore(version) && app != TemplateWriterApp::pebble;
}

}  // namespace qm::compat
