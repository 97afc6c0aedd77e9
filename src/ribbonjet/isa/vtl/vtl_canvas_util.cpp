/*
 * Narrows a job whose canvas is wider than the printer. The canvas width alone decides whether
 * anything is changed; the image is cut on its right side, and reference and position pass through
 * as given.
 */
#include "ribbonjet/isa/vtl/vtl_canvas_util.h"

#include "ribbonjet/dithers/binary_util.h"
#include "ribbonjet/isa/isa_errors.h"

namespace rj::isa::VtlCanvasUtil {

CanvasInfo getValidCanvasInfo(QPoint position, const QByteArray& bytes, QSize canvas,
                              const models::BasePrinterInfoTemplate& printer, QPoint reference,
                              QSize image) {
    const int maxWidth = printer.fields().maxPaperWidthInDots;
    if (canvas.width() <= maxWidth) return {bytes, image, canvas, reference, position};
    int width = image.width();
    // With a 576-dot printer and an x reference of 21, room is 555 and a wider image is cut to 552
    // dots, rounding down.
    const int room = maxWidth - reference.x();
    // Whole bytes of a row, and none of them past the head's last dot.
    if (room < width) width = room / 8 * 8;
    // Reached when fewer than 8 dots of room are left, when the reference lies past the edge, or
    // when the image has no width.
    if (width <= 0) {
        throw PrintImageException(
            QStringLiteral("the image does not fit the printer's width: %1 dots from %2 leave "
                           "no room")
                .arg(maxWidth)
                .arg(reference.x()));
    }
    const QSize fitted(width, image.height());
    QByteArray cut =
        dithers::BinaryUtil::cropPotsBytesLeftJustify(width, image.height(), bytes, image.width());
    return {cut, fitted, QSize(maxWidth, canvas.height()), reference, position};
}

}  // namespace rj::isa::VtlCanvasUtil
