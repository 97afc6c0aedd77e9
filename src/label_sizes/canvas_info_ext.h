#pragma once
// What the editor and the size screens rely on in a label size record: defaults, equality,
// the state of a local size against its cloud copy, the copies the store keeps, the search
// match, and the view values the editor starts from.

#include <QMarginsF>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include "compat/pattern_model.h"
#include "core/records/canvas_info_data.h"
#include "element_model/canvas/canvas_info.h"

namespace qm::sizes {

using core::CanvasInfoData;

enum class DataSynchronizationState {
    localUpdateCouldNoUpdate,
    localNoUpdateCouldUpdate,
    localAndCouldUpdate,
    localAndCouldNoUpdate,
};

namespace CanvasInfoExtInit {
// A 100 × 150 mm rectangle named by today's local date ("yyyyMMdd"), entered in the editor.
CanvasInfoData init();
}  // namespace CanvasInfoExtInit

namespace CanvasInfoGetters {
inline QSizeF size(const CanvasInfoData& d) {
    return {d.width, d.height};
}
inline bool isCould(const CanvasInfoData& d) {
    return !d.cloudId.isEmpty();
}
// Inches with two decimals, trailing zeros dropped: 100 mm → "3.94".
QString widthNumStrInInch(const CanvasInfoData& d);
QString heightNumStrInInch(const CanvasInfoData& d);
// The shortest decimal that always holds a point: 100 → "100.0", 62.5 → "62.5".
QString realText(double v);
model::CanvasGeometry geometry(const CanvasInfoData& d);
}  // namespace CanvasInfoGetters

namespace CanvasInfoExt {
// Circles compare by diameter only.
bool isSizeAndShapeEqual(const CanvasInfoData& a, const CanvasInfoData& b);
// Shape, width and height, exactly (also for circles).
bool isSame(const CanvasInfoData& a, const CanvasInfoData& b);
DataSynchronizationState dataState(const CanvasInfoData& local, const CanvasInfoData& cloud);
// Case-sensitive substring match on the size texts and names; inch texts too when inch is
// the stored unit.
bool filterQuery(const CanvasInfoData& d, const QString& text, bool unitIsInch);

// The forms in which the store keeps a size.
CanvasInfoData useToDbModel(const CanvasInfoData& d);
CanvasInfoData toDbModel(const CanvasInfoData& d);
CanvasInfoData syncToDbModel(const CanvasInfoData& local, const CanvasInfoData& cloud);
CanvasInfoData syncModel(const CanvasInfoData& local, const CanvasInfoData& cloud);
CanvasInfoData removeBgImageBytes(const CanvasInfoData& d);
model::PatternCanvasInfoModel canvasInfoBaseModel(const CanvasInfoData& d);
}  // namespace CanvasInfoExt

// Where the editor starts for a label of this size on a screen of this size (logical
// pixels; the available height is the screen's without its status bar).
struct CanvasViewValues {
    QMarginsF edgeInset;
    double maxWidth = 0;
    double maxHeight = 0;
    QSizeF showSize;
    double initScale = 1;
    double maxScale = 3;
    double minScale = 0.05;
    QPointF initPosition;
    QSizeF safeSize;

    QSizeF maxSize() const { return {maxWidth, maxHeight}; }
    double showWidth() const { return showSize.width(); }

    // A side of zero or less gives the values of a 1 × 1 mm label.
    static CanvasViewValues of(QSizeF labelMm, double screenWidth, double availableHeight);
};

}  // namespace qm::sizes
