#pragma once
// Card thumbnails, loaded only when a card is painted: local files and cloud pictures are
// read and scaled on a worker, kept by source, and the cards asking for them repainted.

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <optional>

#include "core/records/pattern_data.h"

namespace qm::library {

class PatternThumbnails : public QObject {
    Q_OBJECT
public:
    static PatternThumbnails& instance();
    // The local file (template files' folder + lImagePath) when both local paths are set,
    // else the cloud picture when both cloud paths are, else none.
    static std::optional<QString> sourceOf(const core::PatternData& record,
                                           const QString& baseFolder);
    // The picture when loaded; otherwise starts loading it (once) and gives none.
    std::optional<QImage> get(const QString& source, QSize box);
    // Local pictures are read again next time (a save may have rewritten them).
    void evictLocal();

signals:
    void loaded(const QString& source);

private:
    QHash<QString, QImage> images_;
    QSet<QString> loading_;
    QSet<QString> failed_;
};

}  // namespace qm::library
