/*
 * Finds a picture asset in the resources and delivers it as image, pixmap or icon. assetFile()
 * settles whether a bitmap or a drawing is used; bitmaps are then read by their suffix, and
 * drawings go to an icon engine that renders them on demand. Both kinds share QPixmapCache under
 * different key prefixes, so repeated requests avoid reading or drawing again.
 */
#include "widgets/asset_icon.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <memory>

namespace qm::widgets {

namespace {

QString resourcePath(const QString& path) {
    return path.startsWith(QStringLiteral(":/")) ? path : QStringLiteral(":/") + path;
}

// Draws one vector picture at exactly the asked size; every mode shows the same drawing,
// because the callers pick a separate disabled picture themselves.
class SvgIconEngine : public QIconEngine {
public:
    explicit SvgIconEngine(QString file) : file_(std::move(file)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        QSvgRenderer& r = renderer();
        r.render(painter, fitted(r, rect));
    }
    // Buttons ask for their picture on every paint: the drawing is parsed once and each size
    // drawn once.
    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        // Mode and state are left out of the key because they don't change the drawing. The key
        // names the file, not the engine, so separate icons of one asset share the result.
        const QString key =
            QStringLiteral("qm-svg:%1:%2x%3").arg(file_).arg(size.width()).arg(size.height());
        QPixmap pm;
        if (QPixmapCache::find(key, &pm)) return pm;
        pm = QPixmap(size);
        // A new pixmap's contents are undefined, and the drawing need not cover the whole box.
        pm.fill(Qt::transparent);
        {
            // The inner scope ends the painter before the pixmap is cached and returned.
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            QSvgRenderer& r = renderer();
            r.render(&p, fitted(r, pm.rect()));
        }
        QPixmapCache::insert(key, pm);
        return pm;
    }
    // A drawing fills whatever size is asked, so no size is cut down to an available one.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override {
        auto* copy = new SvgIconEngine(file_);
        // Shares the parsed drawing if there is one; otherwise each copy parses the file at its
        // own first use.
        copy->renderer_ = renderer_;
        return copy;
    }
    QString key() const override { return QStringLiteral("qm-asset-svg"); }

private:
    // The drawing keeps its aspect, centred in the box.
    static QRectF fitted(const QSvgRenderer& renderer, const QRectF& box) {
        // A 20×10 drawing in a 40×40 box becomes 40×20, starting 10 below the top. A drawing
        // without a usable size fills the box.
        QSizeF s = renderer.defaultSize();
        if (s.isEmpty()) return box;
        s.scale(box.size(), Qt::KeepAspectRatio);
        return QRectF(box.center() - QPointF(s.width() / 2, s.height() / 2), s);
    }
    QSvgRenderer& renderer() {
        if (!renderer_) renderer_ = std::make_shared<QSvgRenderer>(file_);
        return *renderer_;
    }
    QString file_;
    std::shared_ptr<QSvgRenderer> renderer_;
};

}  // namespace

QString assetFile(const QString& path) {
    const QString file = resourcePath(path);
    if (QFile::exists(file)) return file;
    if (file.endsWith(QStringLiteral(".png"))) {
        // Drops the four characters of ".png": ":/a/b.png" becomes ":/a/b.svg". Names with other
        // endings get no substitute.
        const QString drawing = file.left(file.size() - 4) + QStringLiteral(".svg");
        if (QFile::exists(drawing)) return drawing;
    }
    return {};
}

QImage readAssetImage(const QString& file) {
    QImageReader reader(file, QFileInfo(file).suffix().toLower().toLatin1());
    // Naming the format is not enough: with detection left on, the reader may still examine the
    // contents.
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

QPixmap readAssetBitmap(const QString& file) {
    const QImage image = readAssetImage(file);
    return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

QPixmap assetBitmap(const QString& file) {
    const QString key = QStringLiteral("qm-asset:") + file;
    QPixmap pm;
    if (QPixmapCache::find(key, &pm)) return pm;
    pm = readAssetBitmap(file);
    // Failed reads aren't cached, so a missing file is tried again at each call.
    if (!pm.isNull()) QPixmapCache::insert(key, pm);
    return pm;
}

QIcon assetIcon(const QString& path) {
    const QString file = assetFile(path);
    if (file.isEmpty()) return {};
    // The icon takes ownership of the engine.
    if (file.endsWith(QStringLiteral(".svg"))) return QIcon(new SvgIconEngine(file));
    const QPixmap bitmap = assetBitmap(file);
    return bitmap.isNull() ? QIcon() : QIcon(bitmap);
}

QPixmap assetPixmap(const QString& path, QSize size, qreal devicePixelRatio) {
    const QIcon icon = assetIcon(path);
    if (icon.isNull()) return {};
    // A drawing is rendered to fit the size, but QIcon doesn't enlarge a bitmap, so a small one
    // comes back smaller than asked.
    return icon.pixmap(size, devicePixelRatio);
}

}  // namespace qm::widgets
