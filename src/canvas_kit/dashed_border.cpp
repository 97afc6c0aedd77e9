/*
 * Fits dashes to a length by stretching the gaps until a whole number of periods fills it.
 * DashedBorder turns itself into a DashStyle, and paintDashedBorder picks one of two routes for
 * it. Straight sides are cut one by one by uniformEdgeSegments and may differ in colour and width,
 * while a circle or a box with a radius is flattened into contours, cut by uniformLoopSegments and
 * stroked with a single pen. The phase counts only on the second route. Both routes first shift
 * the outline by each side's alignment, so the ranges are measured along the centre line of the
 * stroke.
 */
#include "canvas_kit/dashed_border.h"

#include <QLineF>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace qm::canvas {

BorderSide BorderSide::scale(double t) const {
    BorderSide s = *this;
    s.width = std::max(0.0, width * t);
    // The zero width already disables the side; the style is set too, so that toString() and
    // comparisons see it as none.
    if (t <= 0) s.style = BorderStyle::none;
    return s;
}

QString BorderSide::toString() const {
    return QStringLiteral("BorderSide(color: %1, width: %2, style: %3)")
        .arg(color.name(QColor::HexArgb))
        .arg(width)
        .arg(style == BorderStyle::none ? QStringLiteral("none") : QStringLiteral("solid"));
}

std::vector<Range> uniformEdgeSegments(double length, double dash, double gap) {
    if (length <= kDashEpsilon) return {};
    if (gap <= kDashEpsilon || length <= dash + kDashEpsilon) return {{0, length}};
    const int n = int(length / (dash + gap));
    if (n == 0) return {{0, length}};
    // As n is rounded down, the real gap is never smaller than the asked one. Length 20 with dash
    // 4 and gap 4 gives n = 2 and g = 6, so the dashes are 0 to 2, 8 to 12 and 18 to 20, the last
    // one cut by the end of the side.
    const double g = (length - n * dash) / n;
    std::vector<Range> out{{0, std::min(dash / 2, length)}};
    for (double x = dash / 2 + g; x < length - kDashEpsilon;) {
        const double end = std::min(x + dash, length);
        out.emplace_back(x, end);
        x = end + g;
    }
    return out;
}

std::vector<Range> uniformLoopSegments(double length, double dash, double phase, double gap) {
    if (length <= kDashEpsilon) return {};
    if (gap <= kDashEpsilon) return {{0, length}};
    const int n = int(length / (dash + gap));
    // With fewer than two whole periods the outline stays solid: length 15 with dash 4 and gap 4
    // gives n = 1.
    if (n <= 1) return {{0, length}};
    const double period = length / n;
    double p = std::fmod(phase, period);
    // fmod keeps the sign of the phase, so a phase of -3 with a period of 10 becomes 7.
    if (p < 0) p += period;
    std::vector<Range> out;
    for (int i = 0; i < n; ++i) {
        const double s = std::fmod(i * period + p, length);
        if (s + dash <= length) {
            out.emplace_back(s, s + dash);
        } else {
            // A dash running over the outline's start is split in two, as contourPiece does not
            // wrap. With length 20, dash 4, gap 4 and phase 8, the second dash starts at 18 and
            // becomes 18 to 20 and 0 to 2.
            out.emplace_back(s, length);
            out.emplace_back(0, s + dash - length);
        }
    }
    return out;
}

bool DashStyle::hasEnabledSide() const {
    return top.enabled() || right.enabled() || bottom.enabled() || left.enabled();
}

BorderSide DashStyle::primarySide() const {
    for (const BorderSide* s : {&top, &right, &bottom, &left})
        if (s->enabled()) return *s;
    return BorderSide::none();
}

QPen DashStyle::strokePaint(const BorderSide& side) const {
    QPen pen(side.color, side.width);
    // The cap adds half the pen width to both ends of a dash: a dash of 4 with width 1 shows as 5,
    // and the gap loses 1. It also fills the corner where two sides meet.
    pen.setCapStyle(Qt::SquareCap);
    return pen;
}

namespace {
double inset(const BorderSide& s) {
    // Positive moves the line inwards: an alignment of -1 with width 2 gives 1, which puts the
    // whole stroke inside the box.
    return s.enabled() ? -s.strokeAlign * s.width / 2 : 0;
}
}  // namespace

QRectF DashStyle::insetOf(const QRectF& r) const {
    return QRectF(QPointF(r.left() + inset(left), r.top() + inset(top)),
                  QPointF(r.right() - inset(right), r.bottom() - inset(bottom)));
}

namespace {

struct Edge {
    QPointF from, to;
    BorderSide side;
};

void paintStraightEdges(QPainter& painter, const QRectF& r, const DashStyle& style) {
    const QRectF b = style.insetOf(r);
    if (b.width() <= kDashEpsilon || b.height() <= kDashEpsilon) return;
    std::vector<Edge> edges;
    const Edge all[] = {{b.topLeft(), b.topRight(), style.top},
                        {b.topRight(), b.bottomRight(), style.right},
                        {b.bottomRight(), b.bottomLeft(), style.bottom},
                        {b.bottomLeft(), b.topLeft(), style.left}};
    for (const Edge& e : all)
        if (e.side.enabled()) edges.push_back(e);
    if (edges.empty()) return;
    // Disabled sides are already left out, so a missing side does not prevent the single batch
    // with one pen.
    const bool uniform = std::all_of(edges.begin(), edges.end(),
                                     [&](const Edge& e) { return e.side == edges.front().side; });
    auto linesOf = [&](const Edge& e) {
        QList<QLineF> lines;
        const QLineF line(e.from, e.to);
        const double length = line.length();
        if (length <= kDashEpsilon) return lines;
        const QPointF u = (e.to - e.from) / length;
        for (const auto& [s, t] : style.edgeRanges(length))
            lines.append(QLineF(e.from + u * s, e.from + u * t));
        return lines;
    };
    painter.save();
    if (uniform) {
        QList<QLineF> batch;
        for (const Edge& e : edges) batch.append(linesOf(e));
        painter.setPen(style.strokePaint(edges.front().side));
        painter.drawLines(batch);
    } else {
        for (const Edge& e : edges) {
            painter.setPen(style.strokePaint(e.side));
            painter.drawLines(linesOf(e));
        }
    }
    painter.restore();
}

void paintLoop(QPainter& painter, const QRectF& r, const DashStyle& style,
               std::optional<double> radius, BoxShape shape) {
    const QRectF b = style.insetOf(r);
    if (b.width() <= kDashEpsilon || b.height() <= kDashEpsilon) return;
    QPainterPath path;
    if (shape == BoxShape::circle) {
        const double d = std::min(b.width(), b.height());
        path.addEllipse(QRectF(b.center() - QPointF(d / 2, d / 2), QSizeF(d, d)));
    } else if (radius && *radius > 0) {
        path.addRoundedRect(b, *radius, *radius);
    } else {
        path.addRect(b);
    }
    QPainterPath dashed;
    for (const QPolygonF& contour : flattenedContours(path)) {
        const double length = contourLength(contour);
        for (const auto& [s, e] : style.loopRanges(length))
            dashed.addPolygon(contourPiece(contour, s, e));
    }
    painter.save();
    // The first enabled side, from the top clockwise, gives colour and width for the whole
    // outline, though the insets above still follow each side.
    painter.setPen(style.strokePaint(style.primarySide()));
    // The pieces are open polylines, which drawPath would fill with the painter's current brush.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(dashed);
    painter.restore();
}

}  // namespace

void paintDashedBorder(QPainter& painter, const QRectF& rect, const DashStyle& style,
                       std::optional<double> borderRadius, BoxShape shape) {
    // Without this check primarySide() could return a side of width 0, which Qt strokes as a line
    // one pixel wide.
    if (!style.hasEnabledSide()) return;
    if (rect.width() <= kDashEpsilon || rect.height() <= kDashEpsilon) return;
    if (shape == BoxShape::circle) return paintLoop(painter, rect, style, std::nullopt, shape);
    if (!borderRadius || *borderRadius == 0) return paintStraightEdges(painter, rect, style);
    paintLoop(painter, rect, style, borderRadius, shape);
}

void DashedBorder::paint(QPainter& painter, const QRectF& rect, BoxShape shape,
                         std::optional<double> borderRadius) const {
    paintDashedBorder(painter, rect, style(), borderRadius, shape);
}

DashedBorder DashedBorder::scale(double t) const {
    if (t == 1) return *this;
    return {top.scale(t),  right.scale(t), bottom.scale(t),
            left.scale(t), dashLength * t, phase * t};
}

DashStyle DashedBorder::style() const {
    // The dash length is passed twice, as dash and as gap; the gap is only the minimum that the
    // spacing then stretches.
    return {top, right, bottom, left, dashLength, dashLength, phase};
}

QString DashedBorder::toString() const {
    QString s = QStringLiteral("DashedBorder(");
    if (top == right && right == bottom && bottom == left) {
        s += QStringLiteral("all: ") + top.toString();
    } else {
        s += QStringLiteral("top: ") + top.toString() + QStringLiteral(", right: ") +
             right.toString() + QStringLiteral(", bottom: ") + bottom.toString() +
             QStringLiteral(", left: ") + left.toString();
    }
    // One arg() call replaces both %1 markers, as the space equals the dash length.
    s += QStringLiteral(", dashLength: %1, space: %1").arg(dashLength);
    if (phase != 0) s += QStringLiteral(", phase: %1").arg(phase);
    return s + QStringLiteral(")");
}

}  // namespace qm::canvas
