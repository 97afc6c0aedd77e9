#pragma once
// The print settings every picture of the print workbench shares: the dither algorithm, the
// printer's resolution and the paper. The workbench's per-item settings add the picture's fit.

#include <QSizeF>
#include <memory>

#include "element_model/canvas/canvas_info.h"

namespace rj::dithers {
class DitherAlg;
}

namespace qm::model {

struct DitherBaseSettings {
    std::shared_ptr<const rj::dithers::DitherAlg> ditherAlg;
    int dotsPerMM = 8;  // the common 203 dpi printers until the workbench knows the printer
    CanvasGeometry geometry;

    QSizeF size() const { return QSizeF(geometry.width, geometry.height); }
    // Whether a picture laid out and dithered under these settings can be reused under the
    // other: the same algorithm with the same values, resolution, paper size and shape. The
    // paper's background and quarter turns do not matter.
    bool isSameAs(const DitherBaseSettings& o) const;
    // Algorithms compare by their stored setting; the geometry in full.
    bool operator==(const DitherBaseSettings& o) const;
};

}  // namespace qm::model
