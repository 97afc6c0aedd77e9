/*
 * Builds a closed path for a rectangle with elliptical corners. toPath normalises the box, has
 * resolvedFor shrink radii that do not fit, and then joins sides and arcs clockwise from the top
 * left.
 */
#include "element_model/canvas/border_radius.h"

#include <algorithm>

namespace qm::model {

namespace {

QSizeF clampSize(QSizeF s) {
    return QSizeF(std::max(0.0, s.width()), std::max(0.0, s.height()));
}

}  // namespace

BorderRadius BorderRadius::resolvedFor(const QRectF& box) const {
    BorderRadius r{clampSize(topLeft), clampSize(topRight), clampSize(bottomRight),
                   clampSize(bottomLeft)};
    const double w = std::max(0.0, box.width());
    const double h = std::max(0.0, box.height());
    double factor = 1;
    // One factor scales all corners, so their proportions stay. In a 10 by 20 box with radii of 8,
    // the top needs 16 of 10, giving 0.625, and every radius becomes 5. A side of zero length
    // makes all radii zero.
    const auto limit = [&factor](double side, double sum) {
        if (sum > side) factor = std::min(factor, sum > 0 ? side / sum : 1.0);
    };
    limit(w, r.topLeft.width() + r.topRight.width());
    limit(w, r.bottomLeft.width() + r.bottomRight.width());
    limit(h, r.topLeft.height() + r.bottomLeft.height());
    limit(h, r.topRight.height() + r.bottomRight.height());
    if (factor < 1) {
        r.topLeft *= factor;
        r.topRight *= factor;
        r.bottomRight *= factor;
        r.bottomLeft *= factor;
    }
    return r;
}

QPainterPath BorderRadius::toPath(const QRectF& box) const {
    const QRectF b = box.normalized();
    const BorderRadius r = resolvedFor(b);
    QPainterPath path;
    path.moveTo(b.left() + r.topLeft.width(), b.top());
    path.lineTo(b.right() - r.topRight.width(), b.top());
    // The rectangle bounds the whole ellipse, hence the doubled radii. Qt counts angles
    // counter-clockwise from the right, so a sweep of -90 runs clockwise.
    path.arcTo(QRectF(b.right() - 2 * r.topRight.width(), b.top(), 2 * r.topRight.width(),
                      2 * r.topRight.height()),
               90, -90);
    path.lineTo(b.right(), b.bottom() - r.bottomRight.height());
    path.arcTo(
        QRectF(b.right() - 2 * r.bottomRight.width(), b.bottom() - 2 * r.bottomRight.height(),
               2 * r.bottomRight.width(), 2 * r.bottomRight.height()),
        0, -90);
    path.lineTo(b.left() + r.bottomLeft.width(), b.bottom());
    path.arcTo(QRectF(b.left(), b.bottom() - 2 * r.bottomLeft.height(), 2 * r.bottomLeft.width(),
                      2 * r.bottomLeft.height()),
               270, -90);
    path.lineTo(b.left(), b.top() + r.topLeft.height());
    path.arcTo(QRectF(b.left(), b.top(), 2 * r.topLeft.width(), 2 * r.topLeft.height()), 180, -90);
    path.closeSubpath();
    return path;
}

}  // namespace qm::model
