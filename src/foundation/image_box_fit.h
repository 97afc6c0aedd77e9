#pragma once
// How a picture is placed in its print area, and the picture adjustments of the crop dialog.

#include <QSizeF>
#include <QString>

namespace qm {

enum class ImageBoxFit { fill, containCenter, containTopLeft };

// "ImageBoxFit.<name>"
QString toString(ImageBoxFit fit);
bool isContain(ImageBoxFit fit);
// fill: the target itself; contain: the source fitted inside the target, aspect ratio kept,
// scaled up as well as down.
QSizeF resolveTargetSize(ImageBoxFit fit, const QSizeF& source, const QSizeF& target);

enum class ImageAdjustmentMode { brightness, contrast, saturation };

// "ImageAdjustmentMode.<name>"
QString toString(ImageAdjustmentMode mode);

}  // namespace qm
