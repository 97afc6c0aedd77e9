/*
 * Turns an asset path into pixmaps, images and labels. A vector drawing is rendered directly at
 * the asked size, while a bitmap comes from the shared pixmap cache through pixmap() and is
 * resampled afterwards; render() joins both ways again for the tint. The label makers only wrap
 * render().
 */
#include "widgets/asset_gen_image.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>

#include "widgets/asset_icon.h"

namespace qm::widgets {

namespace {
// Falls back to 1 when no GUI application exists, as in a console program, where qGuiApp could not
// be asked.
qreal screenScale() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance())
               ? qGuiApp->devicePixelRatio()
               : 1.0;
}

// A vector picture drawn at the asked logical size (its own size where none is asked).
QPixmap drawn(const QString& file, const QString& path, std::optional<int> width,
              std::optional<int> height, qreal ratio) {
    // A single given side sets the other by aspect: a 30×20 drawing asked at height 10 gets width
    // 30 * 10 / 20 = 15. The division truncates, and max() keeps a zero side from dividing.
    const QSize own = QSvgRenderer(file).defaultSize();
    const int w =
        width.value_or(height ? own.width() * *height / std::max(1, own.height()) : own.width());
    const int h =
        height.value_or(width ? own.height() * *width / std::max(1, own.width()) : own.height());
    return assetPixmap(path, QSize(w, h), ratio);
}
}  // namespace

QPixmap AssetGenImage::pixmap() const {
    const QString resource = QStringLiteral(":/") + path;
    QPixmap pm =
        resource.endsWith(QStringLiteral(".svg")) ? QPixmap(resource) : assetBitmap(resource);
    // Only reached past here when the exact name gave nothing; assetFile() may still find a
    // drawing in place of a .png.
    if (!pm.isNull()) return pm;
    const QString file = assetFile(path);
    return file.isEmpty() ? pm : drawn(file, path, std::nullopt, std::nullopt, screenScale());
}

QImage AssetGenImage::readUncached() const {
    // Reads exactly this name: unlike pixmap(), a missing .png is not replaced by its drawing.
    return readAssetImage(QStringLiteral(":/") + path);
}

QPixmap AssetGenImage::render(const Options& options) const {
    const QString file = assetFile(path);
    QPixmap pm = file.endsWith(QStringLiteral(".svg"))
                     ? drawn(file, path, options.width, options.height,
                             options.devicePixelRatio.value_or(screenScale()))
                     : pixmap();
    if (pm.isNull()) return pm;
    if (!file.endsWith(QStringLiteral(".svg")) && (options.width || options.height)) {
        // A 40×20 bitmap asked at width 10 gets height 5; at ratio 2 that makes 20×10 device
        // pixels, fewer than the bitmap has, so it counts as reducing.
        const int w = options.width.value_or(
            options.height ? pm.width() * *options.height / std::max(1, pm.height()) : pm.width());
        const int h = options.height.value_or(
            options.width ? pm.height() * *options.width / std::max(1, pm.width()) : pm.height());
        // Scaled to the screen's pixels, not to logical ones that the screen then enlarges:
        // a 2x screen gets twice the pixels from a picture that has them. Reducing is always
        // smooth; fast reduction drops whole rows and columns and looks pixelated.
        const qreal ratio = options.devicePixelRatio.value_or(screenScale());
        const QSize device(std::max(1, qRound(w * ratio)), std::max(1, qRound(h * ratio)));
        const bool reducing = device.width() < pm.width() || device.height() < pm.height();
        pm = pm.scaled(
            device, Qt::IgnoreAspectRatio,
            options.smooth || reducing ? Qt::SmoothTransformation : Qt::FastTransformation);
        pm.setDevicePixelRatio(ratio);
    }
    if (options.color) {
        // Painting detaches pm from the cached copy, so the tint stays out of the cache. SourceIn
        // keeps each pixel's alpha and replaces its colour.
        QPainter p(&pm);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(pm.rect(), *options.color);
    }
    return pm;
}

QLabel* AssetGenImage::image(const Options& options, QWidget* parent) const {
    // Without a parent the caller owns the label.
    auto* label = new QLabel(parent);
    label->setPixmap(render(options));
    return label;
}

QLabel* AssetGenImage::hqImage(Options options, QWidget* parent) const {
    options.smooth = true;
    return image(options, parent);
}

}  // namespace qm::widgets
