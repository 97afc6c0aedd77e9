#pragma once
// The lab's fixed test documents (data/compat_lab, built in as resources), each with the
// outcome a reader should show, and the upload request and form the lab sends for them.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "compat/template_compat_types.h"
#include "debug/pc_template_compat_config.h"

namespace qm::compat_lab {

enum class TemplateFixtureLayer { core, extended };
QString layerName(TemplateFixtureLayer layer);

struct TemplateCompatFixture {
    QString id;
    QString name;
    QString expected;
    QString kind;
    QByteArray bytes;
    double paperWidth = 50;
    double paperHeight = 33;
    QString version = QStringLiteral("1.1.0");
    QString minReader = QStringLiteral("1.1.0");
    QStringList features = {QStringLiteral("pattern.rotationBaseBox")};
    QString note;
    TemplateFixtureLayer layer = TemplateFixtureLayer::core;
    QString group = QStringLiteral("core");
    QString priority = QStringLiteral("P0");
    bool uploadable = true;

    // Inspected with the program's policy in force; none when the bytes are not an object.
    std::optional<compat::TemplateCompatResult> currentCompat() const;
    // Inspected as the plain 1.1.0 reader with only the base-box feature.
    std::optional<compat::TemplateCompatResult> simulatedReaderCompat() const;
};

// The 12 core fixtures, then the 9 extended ones. Throws when the built-in data is broken.
QList<TemplateCompatFixture> templateCompatFixtures();
// A hand-made document from the JSON preview; its bytes are the text unchanged.
TemplateCompatFixture fixtureFromDraftJson(const QString& name, const QString& jsonText);

using debug::TemplateUploadRequest;

TemplateUploadRequest buildUploadRequest(const QString& appVersion, const QByteArray& bytes,
                                         const QString& deviceId, const QString& minReaderVersion,
                                         const QString& name, const QStringList& features,
                                         double paperHeight, double paperWidth,
                                         const QString& version);
// The text fields of the upload form, in the order sent.
QList<std::pair<QString, QString>> templateFormFields(const TemplateUploadRequest& request);
// The one thumbnail of every lab upload: a 1 × 1 grey-and-alpha PNG of 68 bytes.
QByteArray compatDebugThumbnail();

}  // namespace qm::compat_lab
