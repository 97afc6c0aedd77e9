/*
 * Gives the fit and adjustment modes their text names and works out the size a picture takes in
 * its area. Both name functions are plain switches over the enum.
 */
#include "foundation/image_box_fit.h"

#include "foundation/convert_ext.h"

namespace qm {

QString toString(ImageBoxFit fit) {
    switch (fit) {
        case ImageBoxFit::fill:
            return QStringLiteral("ImageBoxFit.fill");
        case ImageBoxFit::containCenter:
            return QStringLiteral("ImageBoxFit.containCenter");
        case ImageBoxFit::containTopLeft:
            return QStringLiteral("ImageBoxFit.containTopLeft");
    }
    // Reached only by a value outside the enumerators, which gives a null string.
    return {};
}

bool isContain(ImageBoxFit fit) {
    return fit == ImageBoxFit::containCenter || fit == ImageBoxFit::containTopLeft;
}

QSizeF resolveTargetSize(ImageBoxFit fit, const QSizeF& source, const QSizeF& target) {
    // fill does not look at the source, so the picture's aspect ratio is not kept; both contain
    // modes get the same size here.
    if (fit == ImageBoxFit::fill) return target;
    return znContainIn(source, target, true);
}

QString toString(ImageAdjustmentMode mode) {
    switch (mode) {
        case ImageAdjustmentMode::brightness:
            return QStringLiteral("ImageAdjustmentMode.brightness");
        case ImageAdjustmentMode::contrast:
            return QStringLiteral("ImageAdjustmentMode.contrast");
        case ImageAdjustmentMode::saturation:
            return QStringLiteral("ImageAdjustmentMode.saturation");
    }
    return {};
}

}  // namespace qm
