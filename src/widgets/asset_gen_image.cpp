#include "widgets/asset_gen_image.h"

#include <QLabel>
#include <QPainter>

namespace qm::widgets {

QPixmap AssetGenImage::pixmap() const {
    return QPixmap(QStringLiteral(":/") + path);
}

QPixmap AssetGenImage::render(const Options& options) const {
    QPixmap pm = pixmap();
    if (pm.isNull()) return pm;
    if (options.width || options.height) {
        const int w = options.width.value_or(
            options.height ? pm.width() * *options.height / std::max(1, pm.height()) : pm.width());
        const int h = options.height.value_or(
            options.width ? pm.height() * *options.width / std::max(1, pm.width()) : pm.height());
        pm = pm.scaled(w, h, Qt::IgnoreAspectRatio,
                       options.smooth ? Qt::SmoothTransformation : Qt::FastTransformation);
    }
    if (options.color) {
        QPainter p(&pm);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(pm.rect(), *options.color);
    }
    return pm;
}

QLabel* AssetGenImage::image(const Options& options, QWidget* parent) const {
    auto* label = new QLabel(parent);
    label->setPixmap(render(options));
    return label;
}

QLabel* AssetGenImage::hqImage(Options options, QWidget* parent) const {
    options.smooth = true;
    return image(options, parent);
}

}  // namespace qm::widgets
