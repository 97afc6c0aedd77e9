/*
 * Draws a printer's picture in a fixed square, choosing between a bundled SVG and an image fetched
 * from the cloud. Each call to setPrinter first works out the local SVG from the printer's
 * template, then rebuilds the child widgets only if the cloud path has changed. The layout holds
 * one child at a time: the local picture itself, or a network view that gets the local picture as
 * its placeholder. Painting on screen and rendering to an image share one drawing routine, so both
 * give the same local picture.
 */
#include "pages/print/printer_icon_widget.h"

#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include "core/http/network_file_cache.h"
#include "widgets/helpers/network_cache_image.h"

namespace qm::pages {

QString PrinterPictures::resourceFor(const rj::models::BasePrinterInfoTemplate& model) {
    const auto& f = model.fields();
    // A missing path, an empty one and one containing "test_device" all count as having no
    // picture, and lead to the default.
    const bool ownPicture = f.localIconPath && !f.localIconPath->isEmpty() &&
                            !f.localIconPath->contains(QStringLiteral("test_device"));
    // The check on dotsPerMM also keeps the division below from dividing by zero.
    if (!ownPicture || f.dotsPerMM <= 0) return kDefault;
    // For example, 384 dots at 8 dots per mm is 48 mm, so portable; 640 dots is 80 mm, so desktop;
    // 832 dots is 104 mm, so wide. The limits 60 and 90 belong to the narrower class.
    const double widthMm = double(f.maxPaperWidthInDots) / f.dotsPerMM;
    if (widthMm <= 60) return QStringLiteral(":/printer_icons/portable.svg");
    if (widthMm <= 90) return QStringLiteral(":/printer_icons/desktop.svg");
    return QStringLiteral(":/printer_icons/wide.svg");
}

QString PrinterPictures::resourceFor(const rj::models::PrinterDeviceModel& printer) {
    return resourceFor(printer.printerInfoTemplate());
}

// The model's kind of printer, whole and centred, in the rounded square.
class PrinterIconWidget::LocalPicture : public QWidget {
public:
    LocalPicture(QString resource, QWidget* parent) : QWidget(parent), resource_(resource) {
        setObjectName(QStringLiteral("localPrinterPicture"));
    }
    const QString& resource() const { return resource_; }
    void setResource(const QString& resource) {
        if (resource == resource_) return;
        resource_ = resource;
        update();
    }
    void paintInto(QPainter& p, const QRectF& box) const {
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(box, kCornerRadius, kCornerRadius);
        p.setClipPath(clip);
        QSvgRenderer svg(resource_);
        // A resource that does not load as SVG falls back to the default picture.
        if (!svg.isValid()) svg.load(PrinterPictures::kDefault);
        QSizeF size = svg.defaultSize();
        // Scales to the largest size that fits: a 100x50 drawing in a 60x60 box becomes 60x30,
        // then is centred with 15 above and below.
        size.scale(box.size(), Qt::KeepAspectRatio);
        svg.render(&p, QRectF(QPointF(box.center().x() - size.width() / 2,
                                      box.center().y() - size.height() / 2),
                              size));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintInto(p, QRectF(rect()));
    }

private:
    QString resource_;
};

PrinterIconWidget::PrinterIconWidget(int side, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("printerIcon"));
    setFixedSize(side, side);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    local_ = newLocal();
    layout->addWidget(local_);
}

PrinterIconWidget::LocalPicture* PrinterIconWidget::newLocal() {
    return new LocalPicture(localResource_, this);
}

const QString& PrinterIconWidget::resource() const {
    return localResource_;
}

void PrinterIconWidget::setPrinter(const rj::models::PrinterDeviceModel& printer) {
    localResource_ = PrinterPictures::resourceFor(printer);
    // Done before the early return below, so a new model with the same cloud path still updates
    // its local picture.
    if (local_) local_->setResource(localResource_);
    const std::optional<QString>& named = printer.printerInfoTemplate().fields().serverIconPath;
    std::optional<QString> path;
    if (named && !named->trimmed().isEmpty()) path = named->trimmed();
    // Two absent paths also compare equal, so the existing widgets stay and nothing is fetched
    // again.
    if (path == serverIconPath_) return;
    serverIconPath_ = path;
    QWidget* before = network_ ? static_cast<QWidget*>(network_) : local_;
    if (before) {
        layout()->removeWidget(before);
        before->hide();
        // Deletion waits for the event loop, so the old widget is taken out of the layout and
        // hidden first.
        before->deleteLater();
    }
    local_ = newLocal();
    // The QPointer clears itself only once the object is destroyed, so it is reset by hand here;
    // otherwise networkImage() would still return the old view.
    network_ = nullptr;
    // A printer without a cloud picture shows its own model's, never the one shown before.
    if (!serverIconPath_) {
        layout()->addWidget(local_);
        return;
    }
    // The local picture stands in while the cloud one loads and when it cannot be shown.
    network_ = new widgets::NetworkCacheImage(
        {.url = *serverIconPath_,
         .fit = widgets::ImageFit::contain,
         .placeholder = local_,
         .format = widgets::ImageFormat::raster,
         .alignment = Qt::AlignCenter,
         .cornerRadius = kCornerRadius,
         // The icon cache the printer holder fills as soon as the templates arrive.
         .getFile =
             [](QString url) {
                 return core::NetworkFileCache::printerIconCacheManager().getFile(std::move(url));
             }},
        this);
    layout()->addWidget(network_);
}

QImage PrinterIconWidget::rendered() const {
    if (network_ && network_->state() == widgets::NetworkCacheImage::State::shown)
        return network_->rendered(size());
    QImage out(size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage starts with undefined pixels, and the rounded clip leaves the corners
    // unpainted.
    out.fill(Qt::transparent);
    if (local_) {
        QPainter p(&out);
        local_->paintInto(p, QRectF(QPointF(0, 0), QSizeF(size())));
    }
    return out;
}

}  // namespace qm::pages

#include "moc_printer_icon_widget.cpp"
