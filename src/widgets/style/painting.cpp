#include "widgets/style/painting.h"

#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace qm::widgets {

QPainterPath roundedPath(const QRectF& r, const Corners& c) {
    // Clockwise from the top edge; each arc turns 90 degrees clockwise (a negative sweep).
    QPainterPath path;
    path.moveTo(r.left() + c.topLeft, r.top());
    const auto corner = [&](double radius, QPointF point, double x, double y, double start) {
        if (radius <= 0) {
            path.lineTo(point);
            return;
        }
        path.arcTo(
            QRectF(point.x() + x * radius * 2, point.y() + y * radius * 2, radius * 2, radius * 2),
            start, -90);
    };
    corner(c.topRight, r.topRight(), -1, 0, 90);
    corner(c.bottomRight, r.bottomRight(), -1, -1, 0);
    corner(c.bottomLeft, r.bottomLeft(), 0, -1, 270);
    corner(c.topLeft, r.topLeft(), 0, 0, 180);
    path.closeSubpath();
    return path;
}

void paintShadow(QPainter& painter, const QRectF& box, double radius, const Ui::Shadow& shadow) {
    // A blur drawn as rings growing outwards, each fainter: close to a Gaussian edge and cheap
    // enough to repaint on every frame.
    const int steps = std::max(1, int(std::ceil(shadow.blur / 2)));
    const QRectF base = box.translated(shadow.offset);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = steps; i >= 1; --i) {
        const double grow = shadow.blur * i / steps / 2;
        const double weight = 1.0 - double(i - 1) / steps;
        QColor c = Ui::color(shadow.color);
        c.setAlphaF(float(std::clamp(shadow.alpha * weight * weight / steps * 2.5, 0.0, 1.0)));
        QPainterPath path;
        path.addRoundedRect(base.adjusted(-grow, -grow, grow, grow), radius + grow, radius + grow);
        painter.fillPath(path, c);
    }
    painter.restore();
}

void paintShadows(QPainter& painter, const QRectF& box, double radius,
                  const Ui::ShadowPair& shadows) {
    for (const auto& s : shadows) paintShadow(painter, box, radius, s);
}

double shadowReach(const Ui::ShadowPair& shadows) {
    double reach = 0;
    for (const auto& s : shadows)
        reach =
            std::max(reach, s.blur / 2 + std::max(std::abs(s.offset.x()), std::abs(s.offset.y())));
    return reach;
}

}  // namespace qm::widgets
