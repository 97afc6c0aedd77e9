/*
 * Fits a label into the room for its preview and derives the other rectangles from that fit.
 * previewCanvasSize does the fitting; the bordered size, the label's rectangle and the picture
 * position build on it, so a change there moves them together. The dimension texts read the
 * geometry in millimetres, not the fitted size.
 */
#include "label_sizes/canvas_size_preview_layout.h"

#include "element_model/canvas/element_geometry.h"
#include "element_model/items/display_texts.h"

namespace qm::sizes {

QSizeF CanvasSizePreviewLayout::previewCanvasSize() const {
    double w = geometry.width;
    double h = geometry.height;
    // A side that is zero, negative or not a number takes the whole room, since no ratio can be
    // formed.
    if (!(w > 0 && h > 0)) return {maxWidth(), maxHeight()};
    if (geometry.isRectangle()) {
        if (direction.isFlipped()) std::swap(w, h);
    } else {
        h = w;
    }
    return model::znContainIn(QSizeF(w, h), QSizeF(maxWidth(), maxHeight()));
}

QSizeF CanvasSizePreviewLayout::previewCanvasWithBorderSize() const {
    const double extra = 2 * guide() + 2 * border();
    return previewCanvasSize() + QSizeF(extra, extra);
}

QRectF CanvasSizePreviewLayout::canvasRect() const {
    const double inset = guide() + border();
    return QRectF(QPointF(inset, inset), previewCanvasSize());
}

QRectF CanvasSizePreviewLayout::previewImagePositionOnCanvas(
    const model::ImagePrintItemParams& params) const {
    QSizeF canvas = previewCanvasSize();
    // The scales belong to the unturned label, so the turn is undone first: a 100 × 50 label
    // fitted as 100 × 200 becomes 200 × 100, giving 2 for both scales.
    if (direction.isFlipped()) canvas.transpose();
    const double sx = canvas.width() / geometry.width;
    const double sy = canvas.height() / geometry.height;
    const QPointF o = params.printOffsetOnPaperInMM;
    const QSizeF s = params.printSizeOnPaperInMM;
    return QRectF(QPointF(o.x() * sx, o.y() * sy),
                  QPointF((o.x() + s.width()) * sx, (o.y() + s.height()) * sy));
}

QString CanvasSizePreviewLayout::lengthText(double mm, core::SupportedUnit unit) {
    const bool inch = unit == core::SupportedUnit::inch;
    const double value = inch ? mm / 25.4 : mm;
    return model::ZNString::znToRemoveTrailingZero(QString::number(value, 'f', inch ? 2 : 1));
}

QString CanvasSizePreviewLayout::widthText(core::SupportedUnit unit) const {
    const double v = direction.isFlipped() ? geometry.height : geometry.width;
    return lengthText(v, unit) + QLatin1Char(' ') + core::unitName(unit);
}

QString CanvasSizePreviewLayout::heightText(core::SupportedUnit unit) const {
    const double v =
        geometry.isCircle() || direction.isFlipped() ? geometry.width : geometry.height;
    return lengthText(v, unit) + QLatin1Char('\n') + core::unitName(unit);
}

}  // namespace qm::sizes
