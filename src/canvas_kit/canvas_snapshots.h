#pragma once
// Developer snapshots of the images a print render passes through: the page without its
// pictures ("preview_canvas") and the print canvas with them, before the threshold
// ("label_canvas"). The program installs where they go; nothing is encoded while no snapshot
// is wanted.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <functional>

namespace qm::canvas::CanvasSnapshots {

inline const QString kPageName = QStringLiteral("preview_canvas");
inline const QString kLabelName = QStringLiteral("label_canvas");

struct Sink {
    // Asked before every snapshot: false skips the encoding as well.
    std::function<bool()> wanted;
    // The PNG bytes and the snapshot's name; called on the thread that rendered.
    std::function<void(QByteArray png, QString name)> save;
};

// Replaces the sink; an empty one takes none.
void install(Sink sink);
bool installed();
bool wanted();
void save(const QByteArray& png, const QString& name);
// Encodes the image only when a snapshot is wanted.
void save(const QImage& image, const QString& name);

}  // namespace qm::canvas::CanvasSnapshots
