#pragma once
// Outlines of shape elements and of the editor's guide lines: one painter for lines,
// (rounded) rectangles, ellipses and triangles, solid or dashed, with dashed paths cached.

#include <QColor>
#include <QMarginsF>
#include <QPainter>
#include <QPainterPath>
#include <QSizeF>
#include <cstddef>
#include <vector>

#include "canvas_kit/stroke_on_dots.h"
#include "element_model/items/draw_attribute_item.h"

namespace qm::canvas {

enum class GuideShape { line, roundedRectangle, ellipse, triangle };
enum class LineAxis { horizontal, vertical };

struct ShapePainter {
    GuideShape shape = GuideShape::line;
    QColor color = Qt::black;
    double strokeWidth = 1;
    double cornerRadius = 0;
    LineAxis lineAxis = LineAxis::horizontal;
    std::vector<double> dashPattern;

    bool operator==(const ShapePainter&) const = default;
    bool shouldRepaint(const ShapePainter& old) const { return !(*this == old); }

    // The outline in the box from the origin to size, before dashing.
    QPainterPath outline(const QSizeF& size) const;
    // Drawn at least one dot wide at the painter's dots (see strokeOnDots).
    void paint(QPainter& painter, const QSizeF& size) const;

    // Dashed outlines kept in a 64-entry least-recently-used cache keyed by painter and size.
    static constexpr std::size_t kDashCacheCapacity = 64;
    static std::size_t dashCacheSize();
    // Whether the last paint found its dashed path in the cache; for tests.
    static bool lastPaintHit();

private:
    // What of the outline lies along the axes, and the box of those sides.
    StraightSides straightSides(const QSizeF& size) const;
    QRectF sidesBox(const QSizeF& size) const;
};

namespace ShapeSizingConfig {
inline constexpr double kPadding = 1.0;
QMarginsF renderPadding(bool isLine, double strokeWidth);
double maxRoundedCorner(const QSizeF& size, double strokeWidth);
}  // namespace ShapeSizingConfig

namespace ShapeItemCompatibility {
model::KELShapeItem normalizeLoadedShape(const model::KELShapeItem& shape);
// The corner painted: the normalised corner clamped to what the element's size allows.
double effectiveRoundedCorner(const model::DrawAttributeItem& e);
}  // namespace ShapeItemCompatibility

ShapePainter buildShapePainter(const QColor& color, const std::vector<double>& dashPattern,
                               model::ShapeType type, double cornerRadius, double strokeWidth);

// The shape element's view in its own box (origin to its size); nothing without a payload.
namespace ShowShapeWidget {
void paint(QPainter& painter, const model::DrawAttributeItem& e);
}  // namespace ShowShapeWidget

QColor toQColor(Color c);

}  // namespace qm::canvas
