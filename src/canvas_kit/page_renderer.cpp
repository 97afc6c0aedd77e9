/*
 * Draws a label's elements into an image at a given number of pixels per millimetre. render fixes
 * the image size and scales the painter once; from there paintLabel and the element painters work
 * in millimetres, clipped to the label's shape. The two print entries first run preparePage, which
 * writes the page's serial values into the caller's request and sets the pictures apart, then
 * render the remaining elements from a copy. A RenderError thrown after that step can therefore
 * leave the request already holding the page's values.
 */
#include "canvas_kit/page_renderer.h"

#include <QBuffer>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "canvas_kit/canvas_snapshots.h"
#include "canvas_kit/element_painter.h"
#include "canvas_kit/kel_text_item_measure.h"
#include "element_model/items/draw_list_pages.h"

namespace qm::canvas {

CaptureDataItem CaptureDataItem::save(const model::DrawList& items, const model::CanvasGeometry& g,
                                      double pixelRatio) {
    return {1, pixelRatio, true, ShowItemType::canvas, g, items};
}

CaptureDataItem CaptureDataItem::print(const model::DrawList& items, const model::CanvasGeometry& g,
                                       int pageIndex, double pixelRatio) {
    // The background is off, so whatever no element covers stays transparent on a printed page.
    return {pageIndex, pixelRatio, false, ShowItemType::print, g, items};
}

CaptureDataItem CaptureDataItem::copyWith(const model::DrawList& list) const {
    auto c = *this;
    c.items = list;
    return c;
}

QSize renderSize(const model::CanvasGeometry& g, double pixelRatio) {
    // A tiny epsilon keeps 50 × 8 at 400 where the product lands a hair above a whole number.
    // A side past any image Qt makes (or not a number) is -1 rather than an undefined int.
    auto side = [&](double mm) {
        // The range is tested on the double, before the cast; a NaN fails the first comparison. A
        // side of 10.1 mm at ratio 8 gives 80.8 and becomes 81 pixels.
        const double px = std::ceil(mm * pixelRatio - 1e-9);
        return px >= 0 && px <= double(1 << 30) ? int(px) : -1;
    };
    return {side(g.width), side(g.height)};
}

QPainterPath labelShapePath(const model::CanvasBaseGeometry& g) {
    QPainterPath path;
    const QRectF r(0, 0, g.width, g.height);
    if (g.isCircle()) {
        // Half the shorter side is the limit: a 40 × 40 label becomes a full circle, a 60 × 40 one
        // gets half-circle ends of radius 20.
        const double radius = std::min({1000.0, g.width / 2, g.height / 2});
        path.addRoundedRect(r, radius, radius);
    } else {
        path.addRect(r);
    }
    return path;
}

void CanvasBackgroundLayer::paint(QPainter& painter, const model::CanvasGeometry& g) {
    const auto color = g.background ? g.background->color() : std::nullopt;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillPath(labelShapePath(g), color ? QColor::fromRgba(color->argb) : QColor(Qt::white));
    // The bytes win over an address; a picture from an address is the caller's to load.
    if (g.background && g.background->bytes && !g.background->bytes->isEmpty()) {
        const QImage image = decodedPicture(*g.background->bytes);
        if (!image.isNull()) {
            // Only the picture's proportions count here: 200 × 100 pixels in a 50 × 50 mm label
            // scale to 50 × 25 mm and are drawn 12.5 mm down.
            const QSizeF fitted =
                QSizeF(image.size()).scaled(QSizeF(g.width, g.height), Qt::KeepAspectRatio);
            // Without this clip the corners of a picture could show outside a round label;
            // intersecting keeps a clip the caller has already set.
            painter.setClipPath(labelShapePath(g), Qt::IntersectClip);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.drawImage(
                QRectF(QPointF((g.width - fitted.width()) / 2, (g.height - fitted.height()) / 2),
                       fitted),
                image);
        }
    }
    painter.restore();
}

void paintLabel(QPainter& painter, const CaptureDataItem& request) {
    painter.save();
    painter.setClipPath(labelShapePath(request.geometry), Qt::IntersectClip);
    if (request.showBackground && request.geometry.background)
        CanvasBackgroundLayer::paint(painter, request.geometry);
    for (const auto& e : request.items) {
        // List order is paint order, so a later element covers an earlier one.
        if (!e.isShow || e.editType == model::EditType::multipleBox) continue;
        CanvasCaseItemWidget::paint(painter, e, request.showType);
    }
    painter.restore();
}

QImage CanvasToImageWidget::render(const CaptureDataItem& request) {
    const QSize size = renderSize(request.geometry, request.pixelRatio);
    // Tested before the image is allocated; it catches the -1 of renderSize as well as a side of
    // 0.
    if (size.width() <= 0 || size.height() <= 0 || size.width() > kMaxRenderSide ||
        size.height() > kMaxRenderSide)
        throw RenderError(QStringLiteral("cannot render a label of %1 × %2 mm at %3 pixels a mm")
                              .arg(request.geometry.width)
                              .arg(request.geometry.height)
                              .arg(request.pixelRatio)
                              .toStdString());
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so it must be cleared before anything is blended onto
    // it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // One painter unit is now one millimetre: at ratio 8, 50 mm cover 400 pixels.
    painter.scale(request.pixelRatio, request.pixelRatio);
    paintLabel(painter, request);
    painter.end();
    return image;
}

namespace {
QByteArray pngOf(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG") || bytes.isEmpty())
        throw RenderError("the page image could not be encoded as PNG");
    return bytes;
}
}  // namespace

QByteArray CanvasToImageWidget::captureWidget(const CaptureDataItem& request) {
    return pngOf(CanvasToImageWidget::render(request));
}

namespace {
// Serial values of the page applied in place; the pictures apart, the rest to paint.
model::DrawList preparePage(CaptureDataItem& request,
                            QList<model::PicturePreviewItem>& pictureItems) {
    // Has to come before the split below, so that the pictures and the rest are both taken from
    // the updated elements. The measuring function is handed in to give a rewritten text a new
    // box.
    if (model::DrawAttributesList::isHasDynamic(request.items)) {
        model::DrawAttributesList::dynamicFromPage(
            request.items, request.pageIndex,
            [](const model::KELTextItem& text, QSizeF size, model::EditType kind, double angle,
               model::TextCalculateSizeType why) {
                return KELTextItemDy::calculateSize(text, size, kind, angle, why, QString());
            });
    }
    auto [pictures, others] = model::DrawAttributesList::separatePictureOrNormal(request.items);
    for (const auto& e : pictures)
        if (auto p = model::PicturePreviewItem::fromElement(e)) pictureItems.append(*p);
    // A structured binding is not moved by a plain return, so the move is spelled out to avoid a
    // copy.
    return std::move(others);
}
}  // namespace

model::PreviewCanvasItem CanvasToImageWidget::captureWidgetAndPictures(CaptureDataItem& request) {
    model::PreviewCanvasItem out;
    const model::DrawList others = preparePage(request, out.pictureItems);
    // Only the copy goes without pictures; the caller's request keeps its whole element list.
    out.canvasImage = CanvasToImageWidget::captureWidget(request.copyWith(others));
    CanvasSnapshots::save(out.canvasImage, CanvasSnapshots::kPageName);
    return out;
}

CanvasToImageWidget::PageAndPictures CanvasToImageWidget::renderWithPictures(
    CaptureDataItem& request) {
    PageAndPictures out;
    const model::DrawList others = preparePage(request, out.pictureItems);
    out.canvasImage = CanvasToImageWidget::render(request.copyWith(others));
    CanvasSnapshots::save(out.canvasImage, CanvasSnapshots::kPageName);
    return out;
}

}  // namespace qm::canvas
