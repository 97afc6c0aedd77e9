#pragma once
// Which fonts of a template are missing, unusable or of another account, which of them can
// be downloaded, and the text that asks the user.

#include <qcoro/qcorotask.h>

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "element_model/items/draw_attributes_list.h"
#include "element_model/items/kel_font_ref.h"

namespace qm::fonts {

class FontUploadManager;

struct FontMissingReport {
    QSet<QString> missing;
    QSet<QString> otherAccountFiles;
    QSet<QString> downloadableUrls;
    QList<model::KelFontRef> downloadableUploads;
    QStringList notDownloadableNames;
    QStringList unsupportedNames;
    QStringList otherAccountNames;

    int count() const { return int(missing.size()); }
    bool isEmpty() const { return missing.isEmpty(); }
    // The title, then a line per non-empty list with its label.
    QString message(const QString& title, const QString& cannotDownloadLabel,
                    const QString& unsupportedLabel) const;
};

class FontMissingResolver {
public:
    // A file test that takes longer counts as unreadable.
    static constexpr int kInspectTimeoutMs = 3000;

    // missingUrls: addresses the canvas's own check did not find or could not register.
    static QCoro::Task<FontMissingReport> resolve(model::DrawList elements,
                                                  QSet<QString> missingUrls,
                                                  QList<model::KelFontRef> unavailableUploads,
                                                  FontUploadManager& manager);
};

}  // namespace qm::fonts
