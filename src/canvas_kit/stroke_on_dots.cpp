#include "canvas_kit/stroke_on_dots.h"

#include <algorithm>
#include <cmath>

namespace qm::canvas {

namespace {

// The least a unit length of the painter's becomes on the device, whichever way it points.
double leastStretch(const QTransform& t) {
    const double sum =
        t.m11() * t.m11() + t.m12() * t.m12() + t.m21() * t.m21() + t.m22() * t.m22();
    const double det = t.m11() * t.m22() - t.m12() * t.m21();
    const double root = std::sqrt(std::max(0.0, sum * sum - 4 * det * det));
    return std::sqrt(std::max(0.0, (sum - root) / 2));
}

// Whether lines along the axes stay along the axes: no turn but by quarter turns, no shear.
bool keepsAxes(const QTransform& t) {
    if (!t.isAffine()) return false;
    const double eps =
        1e-9 * (std::abs(t.m11()) + std::abs(t.m12()) + std::abs(t.m21()) + std::abs(t.m22()));
    const bool straight = std::abs(t.m12()) <= eps && std::abs(t.m21()) <= eps;
    const bool quarter = std::abs(t.m11()) <= eps && std::abs(t.m22()) <= eps;
    return straight || quarter;
}

// The middle of the row (or column) of dots that holds `at`.
double onDot(double at) {
    return std::floor(at) + 0.5;
}

// One axis of the placement: the scale and shift that take [lo, hi] (painter's units) to
// [to.first, to.second]; a box without extent on this axis is only shifted.
struct Axis {
    double scale = 1;
    double shift = 0;
};

Axis axisTo(double lo, double hi, double toLo, double toHi) {
    if (hi - lo <= 0) return {1, toLo - lo};
    const double scale = (toHi - toLo) / (hi - lo);
    // Two sides within one dot stay where they are: squeezed onto one they would be a line.
    if (scale <= 0) return {};
    return {scale, toLo - lo * scale};
}

}  // namespace

QTransform toDeviceDots(const QPainter& painter) {
    // The device's pixel ratio is part of the painter's own mapping.
    return painter.combinedTransform();
}

StrokeOnDots strokeOnDots(const QTransform& dots, double width, const QRectF& box,
                          StraightSides sides) {
    const double stretch = leastStretch(dots);
    const double drawn = std::max(width, 0.0);
    if (stretch <= 0 || drawn * stretch >= 1) return {drawn, {}};
    if (sides == StraightSides::none || !keepsAxes(dots)) return {1 / stretch, {}};

    // The box on the device, each side moved onto the middle of the dots that hold its middle;
    // a line's length stays as it is.
    const QRectF onDevice = dots.mapRect(box);
    const bool line = sides == StraightSides::line;
    // A line across the rows (its box narrower than it is tall) is laid on a column.
    const bool acrossRows = onDevice.width() < onDevice.height();
    double left = onDevice.left();
    double right = onDevice.right();
    double top = onDevice.top();
    double bottom = onDevice.bottom();
    if (!line || acrossRows) {
        left = onDot(left);
        right = onDot(right);
    }
    if (!line || !acrossRows) {
        top = onDot(top);
        bottom = onDot(bottom);
    }
    const QRectF snapped =
        dots.inverted().mapRect(QRectF(QPointF(left, top), QPointF(right, bottom)));
    const Axis x = axisTo(box.left(), box.right(), snapped.left(), snapped.right());
    const Axis y = axisTo(box.top(), box.bottom(), snapped.top(), snapped.bottom());
    const QTransform place(x.scale, 0, 0, y.scale, x.shift, y.shift);
    // One dot wide across every side after the placement's own small stretch.
    const double placedStretch = leastStretch(place * dots);
    return {placedStretch > 0 ? 1 / placedStretch : 1 / stretch, place};
}

}  // namespace qm::canvas
