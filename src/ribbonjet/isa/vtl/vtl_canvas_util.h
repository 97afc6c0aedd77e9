#pragma once
// Fits a job to the printer's width before the image is built: a canvas wider than the
// printer is cut to it, and the image with it when it would run past the edge.

#include <QByteArray>
#include <QPoint>
#include <QSize>

#include "ribbonjet/models/base_printer_info_template.h"

namespace rj::isa::VtlCanvasUtil {

struct CanvasInfo {
    QByteArray bytes;
    QSize imageSize;
    QSize canvasSize;
    QPoint reference;
    QPoint position;
};

// Everything unchanged while the canvas fits. Otherwise the canvas takes the printer's width
// and an image wider than what is left right of the x reference is cut to that, rounded up
// to whole bytes. PrintImageException when nothing of the image is left.
CanvasInfo getValidCanvasInfo(QPoint position, const QByteArray& bytes, QSize canvas,
                              const models::BasePrinterInfoTemplate& printer, QPoint reference,
                              QSize image);

}  // namespace rj::isa::VtlCanvasUtil
