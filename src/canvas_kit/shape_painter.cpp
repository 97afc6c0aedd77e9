/*
 * Strokes shape outlines so that thin ones stay visible at the device's dots, and keeps dashed
 * outlines for reuse. An element's paint insets its box, builds a ShapePainter from the payload
 * and hands it the inner size. That painter asks strokeOnDots for a pen width and a placement,
 * traces the outline, dashes it if needed and strokes it under the placement. The dash cache and
 * the last-hit flag are shared across painters and threads.
 */
#include "canvas_kit/shape_painter.h"

#include <QHash>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

#include "canvas_kit/dash_path.h"
#include "canvas_kit/lru_cache.h"
#include "element_model/items/display_texts.h"

namespace qm::canvas {

// fromRgba keeps the alpha byte; fromRgb would make each colour opaque.
QColor toQColor(Color c) {
    return QColor::fromRgba(c.argb);
}

namespace {

struct DashKey {
    ShapePainter painter;
    QSizeF size;
    bool operator==(const DashKey&) const = default;
};

struct DashKeyHash {
    std::size_t operator()(const DashKey& k) const {
        // Equal keys must hash alike, so this reads only fields that operator== compares; the dash
        // values are folded in below in their order.
        std::size_t h = qHashMulti(0, int(k.painter.shape), k.painter.color.rgba(),
                                   k.painter.strokeWidth, k.painter.cornerRadius,
                                   int(k.painter.lineAxis), k.size.width(), k.size.height());
        for (double v : k.painter.dashPattern) h = qHashMulti(h, v);
        return h;
    }
};

// A dashed outline as the polygons its dashes were made of. Every thread that paints pages
// reads the cache, and a QPainterPath is no value to share: its copies share data that Qt
// fills in on their first draw or bounds query, without a lock. So the cache keeps plain
// points, and each paint draws a path of its own made from them.
using DashPieces = std::shared_ptr<const std::vector<QPolygonF>>;

// A dashed path holds polygons only: each a move and the lines after it.
DashPieces piecesOf(const QPainterPath& path) {
    auto pieces = std::make_shared<std::vector<QPolygonF>>();
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        // The empty check starts a polygon even if the first element is no move, so back() has
        // something to append to.
        if (e.isMoveTo() || pieces->empty()) pieces->emplace_back();
        pieces->back() << QPointF(e);
    }
    return pieces;
}

// Built as the dashes were, so it holds the same elements and draws the same dots.
QPainterPath pathOf(const std::vector<QPolygonF>& pieces) {
    QPainterPath path;
    for (const QPolygonF& piece : pieces) path.addPolygon(piece);
    return path;
}

LruCache<DashKey, DashPieces, DashKeyHash>& dashCache() {
    static LruCache<DashKey, DashPieces, DashKeyHash> cache(ShapePainter::kDashCacheCapacity);
    return cache;
}

// Painted on workers too: the last paint of any thread.
std::atomic<bool> gLastHit = false;

}  // namespace

std::size_t ShapePainter::dashCacheSize() {
    return dashCache().size();
}
// Another thread's paint may overwrite the flag between a paint and this read, so the answer is
// meaningful only while one thread paints.
bool ShapePainter::lastPaintHit() {
    return gLastHit;
}

QPainterPath ShapePainter::outline(const QSizeF& size) const {
    const double w = size.width();
    const double h = size.height();
    QPainterPath path;
    switch (shape) {
        case GuideShape::line:
            if (lineAxis == LineAxis::horizontal) {
                path.moveTo(0, h / 2);
                path.lineTo(w, h / 2);
            } else {
                path.moveTo(w / 2, 0);
                path.lineTo(w / 2, h);
            }
            break;
        case GuideShape::roundedRectangle: {
            // A 10 by 4 box with a corner of 3 gets a radius of 2, half its short side. The size
            // must not be negative: std::clamp needs its upper bound at or above 0.
            const double r = std::clamp(cornerRadius, 0.0, std::min(w, h) / 2);
            if (r > 0)
                path.addRoundedRect(QRectF(0, 0, w, h), r, r);
            else
                path.addRect(QRectF(0, 0, w, h));
            break;
        }
        case GuideShape::ellipse:
            path.addEllipse(QRectF(0, 0, w, h));
            break;
        case GuideShape::triangle: {
            // The triangle insets itself by half the stroke: at 20 by 10 with a stroke of 2 the
            // base runs from (1, 9) to (19, 9), its outer edge on the box.
            const double i = std::max(strokeWidth, 0.0) / 2;
            path.moveTo(w / 2, i);
            path.lineTo(i, h - i);
            path.lineTo(w - i, h - i);
            path.closeSubpath();
            break;
        }
    }
    return path;
}

StraightSides ShapePainter::straightSides(const QSizeF& size) const {
    switch (shape) {
        case GuideShape::line:
            return StraightSides::line;
        case GuideShape::roundedRectangle:
            // The same clamp as in outline(), so the sides count as a rectangle exactly when
            // addRect was used there.
            return std::clamp(cornerRadius, 0.0, std::min(size.width(), size.height()) / 2) > 0
                       ? StraightSides::none
                       : StraightSides::rectangle;
        case GuideShape::ellipse:
        case GuideShape::triangle:
            break;
    }
    return StraightSides::none;
}

QRectF ShapePainter::sidesBox(const QSizeF& size) const {
    if (shape != GuideShape::line) return QRectF(QPointF(0, 0), size);
    // Must match the midline that outline() draws: a 40 by 6 box gives a side at y = 3 with no
    // height.
    if (lineAxis == LineAxis::horizontal) return QRectF(0, size.height() / 2, size.width(), 0);
    return QRectF(size.width() / 2, 0, 0, size.height());
}

void ShapePainter::paint(QPainter& painter, const QSizeF& size) const {
    // Read before the placement is applied, as it depends on the painter's current transform. At 2
    // dots a unit, a 0.25 wide horizontal line at y = 3 gets a width of 0.5 and a shift of 0.25,
    // which puts it at 6.5 dots, mid-row.
    const StrokeOnDots stroke =
        strokeOnDots(toDeviceDots(painter), strokeWidth, sidesBox(size), straightSides(size));
    QPen pen(color, stroke.width);
    // Qt's default square cap would lengthen each dash by half the pen's width at both ends and
    // eat into the gaps.
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    // A pattern that is empty or has no positive value is drawn solid and bypasses the cache.
    const bool dashed =
        std::any_of(dashPattern.begin(), dashPattern.end(), [](double v) { return v > 0; });
    QPainterPath path;
    if (!dashed) {
        path = outline(size);
        gLastHit = false;
    } else {
        // The size is in the painter's units and the placement is left out, so one entry serves
        // every zoom and device.
        const DashKey key{*this, size};
        if (auto hit = dashCache().get(key)) {
            path = pathOf(**hit);
            gLastHit = true;
        } else {
            path = DashPath::dashStylePath(outline(size), dashPattern);
            dashCache().put(key, piecesOf(path));
            gLastHit = false;
        }
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Combining makes the placement act first, in the painter's units, and the existing transform
    // after it; replacing would lose the element's position.
    painter.setWorldTransform(stroke.place, true);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

namespace ShapeSizingConfig {
QMarginsF renderPadding(bool isLine, double strokeWidth) {
    // With a stroke of 4 the inset is 3, which leaves the stroke's outer edge 1 inside the box.
    const double p = isLine ? kPadding : kPadding + strokeWidth / 2;
    return {p, p, p, p};
}
double maxRoundedCorner(const QSizeF& size, double strokeWidth) {
    // Half the short side of the box left by renderPadding, so the 2.0 must stay twice kPadding. A
    // 20 by 10 box with a stroke of 2 allows 3.
    return std::max(0.0,
                    std::min(size.width() - 2.0 - strokeWidth, size.height() - 2.0 - strokeWidth)) /
           2;
}
}  // namespace ShapeSizingConfig

namespace ShapeItemCompatibility {
model::KELShapeItem normalizeLoadedShape(const model::KELShapeItem& shape) {
    auto s = shape;
    if (s.shapeType == model::ShapeType::rectangle && s.roundedCorner > 0) {
        s.shapeType = model::ShapeType::roundedRectangle;
    } else if (s.roundedCorner < 0) {
        // A negative corner means unset: 3 for a rounded rectangle, 0 for other shapes. A corner
        // of exactly 0 is kept.
        s.roundedCorner = s.shapeType == model::ShapeType::roundedRectangle ? 3.0 : 0.0;
    }
    return s;
}
double effectiveRoundedCorner(const model::DrawAttributeItem& e) {
    if (!e.shapeItem) return 0;
    const auto s = normalizeLoadedShape(*e.shapeItem);
    return std::clamp(s.roundedCorner, 0.0,
                      ShapeSizingConfig::maxRoundedCorner(e.size, s.strokeWidth));
}
}  // namespace ShapeItemCompatibility

ShapePainter buildShapePainter(const QColor& color, const std::vector<double>& dashPattern,
                               model::ShapeType type, double cornerRadius, double strokeWidth) {
    using model::ShapeType;
    GuideShape shape = GuideShape::line;
    switch (type) {
        case ShapeType::line:
            shape = GuideShape::line;
            break;
        case ShapeType::rectangle:
        case ShapeType::roundedRectangle:
            shape = GuideShape::roundedRectangle;
            break;
        case ShapeType::circle:
        case ShapeType::ellipse:
            shape = GuideShape::ellipse;
            break;
        case ShapeType::triangle:
            shape = GuideShape::triangle;
            break;
    }
    // The order follows ShapePainter's fields. Zeroing the corner for other shapes keeps a value
    // they ignore from splitting cache entries.
    return {shape,
            color,
            strokeWidth,
            shape == GuideShape::roundedRectangle ? cornerRadius : 0,
            LineAxis::horizontal,
            dashPattern};
}

void ShowShapeWidget::paint(QPainter& painter, const model::DrawAttributeItem& e) {
    if (!e.shapeItem) return;
    const auto& s = *e.shapeItem;
    const bool isLine = s.shapeType == model::ShapeType::line;
    // No padding for a triangle, whose outline already insets itself by half the stroke.
    const QMarginsF pad = s.shapeType == model::ShapeType::triangle
                              ? QMarginsF()
                              : ShapeSizingConfig::renderPadding(isLine, s.strokeWidth);
    const auto dashes = model::KeLShapeItemArg::dashValuesList(s);
    const ShapePainter p = buildShapePainter(
        toQColor(e.color), std::vector<double>(dashes.begin(), dashes.end()), s.shapeType,
        ShapeItemCompatibility::effectiveRoundedCorner(e), s.strokeWidth);
    const QRectF inner = QRectF(QPointF(0, 0), e.size).marginsRemoved(pad);
    // A 5 by 5 rectangle with a stroke of 4 loses 3 on each side and is not drawn; this also keeps
    // the clamps in ShapePainter valid.
    if (inner.width() < 0 || inner.height() < 0) return;
    painter.save();
    painter.translate(inner.topLeft());
    p.paint(painter, inner.size());
    painter.restore();
}

}  // namespace qm::canvas
