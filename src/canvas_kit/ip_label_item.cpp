#include "canvas_kit/ip_label_item.h"

#include <QBuffer>
#include <QPainter>
#include <QTransform>
#include <cmath>

#include "canvas_kit/element_painter.h"
#include "canvas_kit/page_renderer.h"

namespace qm::canvas {

namespace {
// Qt maps quality q to deflate level (100 − q) × 9 / 91: 80 is level 1.
constexpr int kFastPngQuality = 80;
}  // namespace

IpLabelItem::IpLabelItem(model::DrawList items, model::CanvasGeometry geometry)
    : items_(std::move(items)), geometry_(std::move(geometry)) {}

void IpLabelItem::setDotsPerMm(double dpmm) {
    if (dpmm == dotsPerMm_) return;
    dotsPerMm_ = dpmm;
    clear();
}

void IpLabelItem::setPage(std::optional<int> page) {
    if (page.value_or(0) != page_.value_or(0)) clear();
    page_ = page;
}

void IpLabelItem::clear() {
    cached_.reset();
}

QImage thresholdImage(const QImage& source, int threshold) {
    QImage gray = source.convertToFormat(QImage::Format_Grayscale8);
    for (int y = 0; y < gray.height(); ++y) {
        uchar* line = gray.scanLine(y);
        for (int x = 0; x < gray.width(); ++x) line[x] = line[x] > threshold ? 255 : 0;
    }
    return gray;
}

QImage IpLabelItem::previewImage() {
    if (cached_) return *cached_;
    auto request = CaptureDataItem::print(items_, geometry_, page_.value_or(0), dotsPerMm_);
    // Painted as rendered: premultiplied pixels over white give the same dots as the PNG
    // round trip this once took, without encoding and decoding every page.
    const auto page = CanvasToImageWidget::renderWithPictures(request);
    const QImage& pageImage = page.canvasImage;
    QImage canvas(renderSize(geometry_, dotsPerMm_), QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter p(&canvas);
        p.drawImage(0, 0, pageImage);
        // Pictures are pasted already dithered, top-left at whole dots, turned about their centre.
        for (const auto& pic : page.pictureItems) {
            if (!pic.imageModel.afterDitherImageModel) continue;
            const QImage image = decodedPicture(pic.imageModel.afterDitherImageModel->fileBytes);
            if (image.isNull()) continue;
            const QRectF r(std::ceil(pic.rect.left() * dotsPerMm_),
                           std::ceil(pic.rect.top() * dotsPerMm_), pic.rect.width() * dotsPerMm_,
                           pic.rect.height() * dotsPerMm_);
            p.save();
            p.translate(r.center());
            p.rotate(pic.angle * 180 / M_PI);
            p.translate(-r.center());
            p.drawImage(r, image);
            p.restore();
        }
    }
    cached_ = thresholdImage(canvas);
    return *cached_;
}

QByteArray IpLabelItem::previewPng() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The fastest deflate level: the page is mostly white and is decoded at once, so a
    // smaller file is not worth the time on the UI thread.
    previewImage().save(&buffer, "PNG", kFastPngQuality);
    return bytes;
}

}  // namespace qm::canvas
