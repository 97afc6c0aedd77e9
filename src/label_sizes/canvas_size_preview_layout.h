#pragma once
// The geometry of a label size preview: the label fitted at its true aspect ratio into the
// room given, with an optional band around it for dimension guides.

#include <QRectF>
#include <QSizeF>
#include <QString>

#include "core/settings/supported_unit.h"
#include "element_model/canvas/canvas_info.h"
#include "element_model/pictures/picture_edit_results.h"
#include "foundation/p_direction_type.h"

namespace qm::sizes {

struct CanvasSizePreviewLayout {
    static constexpr double kGuideBand = 24;
    static constexpr double kBorder = 1.5;

    QSizeF availableSize;
    model::CanvasGeometry geometry;
    bool showSizeGuides = false;
    PDirectionType direction = PDirectionType::d0();

    double guide() const { return showSizeGuides ? kGuideBand : 0; }
    double border() const { return showSizeGuides ? kBorder : 0; }
    double maxWidth() const { return availableSize.width() - 2 * guide() - 2 * border(); }
    double maxHeight() const { return availableSize.height() - 2 * guide() - 2 * border(); }
    // The label area: a rectangle turned with the direction, any other shape as a square.
    QSizeF previewCanvasSize() const;
    QSizeF previewCanvasWithBorderSize() const;
    // The label area inside the whole preview's box.
    QRectF canvasRect() const;
    // Where an image item's picture lies on the label area, in the label's unturned frame.
    QRectF previewImagePositionOnCanvas(const model::ImagePrintItemParams& params) const;

    // The dimension texts: the value with its unit on one line (width) or two (height).
    QString widthText(core::SupportedUnit unit) const;
    QString heightText(core::SupportedUnit unit) const;
    // 40 mm → "40", in inches "1.57".
    static QString lengthText(double mm, core::SupportedUnit unit);
};

}  // namespace qm::sizes
