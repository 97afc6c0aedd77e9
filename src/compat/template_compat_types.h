#pragma once
// What the compatibility inspection reports about a template and what a reader is.

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

#include "foundation/json.h"

namespace qm::compat {

// How grave a finding is: block makes the document unsafe to edit with this reader.
enum class TemplateCompatSeverity { warn = 0, block = 1 };

// Whether a reader that ignores a feature loses data when it saves the document again.
enum class TemplateDataImpact { none = 0, lossy = 1 };

// Overall outcome of an inspection, ordered.
enum class TemplateCompatLevel { ok = 0, warning = 1, danger = 2, blocked = 3 };

// The document family: this program's (pebble), a foreign one (marten) or neither.
enum class TemplateCompatShape { pebble = 0, marten = 1, unknown = 2 };

// The application that wrote a document, stored under "writerApp".
enum class TemplateWriterApp { label, labelPc, pebble, marten, unknown };

// Text forms: the enum's name, a point and the value's name ("TemplateCompatLevel.danger").
QString toString(TemplateCompatSeverity v);
QString toString(TemplateDataImpact v);
QString toString(TemplateCompatLevel v);
QString toString(TemplateCompatShape v);
QString toString(TemplateWriterApp v);

namespace TemplateWriterAppJson {
// The text stored under "writerApp" ("label", "label_pc", "pebble", "marten", "unknown").
QString text(TemplateWriterApp app);
// Exact match of a stored text, with the old aliases "edit" and "pc"; anything else,
// a non-text included, is unknown.
TemplateWriterApp fromValue(const Json& value);
}  // namespace TemplateWriterAppJson

// One finding of an inspection.
struct TemplateCompatHit {
    QString id;  // a feature id or a finding code ("structure.unknown", ...)
    TemplateCompatSeverity severity = TemplateCompatSeverity::block;
    std::optional<QString> detail;  // only for the two version findings: "1.2.0 > 1.1.0"
    bool operator==(const TemplateCompatHit&) const = default;
};

struct TemplateCompatResult {
    TemplateCompatLevel level = TemplateCompatLevel::ok;
    QString minReaderVersion;
    QStringList requiredFeatures;      // declared ones first, then found ones; no repeats
    QList<TemplateCompatHit> hits;     // the blocking findings, in the order found
    std::optional<QString> writerApp;  // raw "writerApp" text of the document
    bool operator==(const TemplateCompatResult&) const = default;

    bool hasHit(const QString& id) const;
};

// What a reader is: which format and reader versions it takes and which features and
// element kinds it handles.
struct TemplateVersionPolicy {
    QString readerCapabilityVersion;
    QSet<QString> supported;
    TemplateWriterApp writerApp = TemplateWriterApp::unknown;
    std::optional<QString> readerVersion;
    std::optional<QSet<qint64>> knownEditTypes;
    bool operator==(const TemplateVersionPolicy&) const = default;

    // The newest format version read: readerVersion, else "1.1.0".
    QString readVersion() const;
    // The element kinds known: knownEditTypes, else -1 to 12.
    QSet<qint64> editTypes() const;

    // Absent, empty or unparseable, or lower than 1.1.0.
    static bool isBefore(const std::optional<QString>& version);
    // A document before 1.1.0 stores turned elements by their covered box and is moved to
    // the 1.1.0 geometry, unless its writer already used that geometry.
    static bool needsRotationMigration(const std::optional<QString>& version,
                                       const std::optional<QString>& writer);
};

// The format version this program writes and the first one with rotation-base boxes.
inline const QString kTemplateFormatVersion = QStringLiteral("1.1.0");

}  // namespace qm::compat
