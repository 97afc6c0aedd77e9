#pragma once
// A box border drawn as dashes spaced evenly along each side or around a closed outline,
// each side with its own colour and width: the drop zones and the dashed frames of forms.

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <optional>
#include <vector>

#include "canvas_kit/dash_path.h"

namespace qm::canvas {

inline constexpr double kDashEpsilon = 1e-6;

enum class BorderStyle { none, solid };

struct BorderSide {
    QColor color = Qt::black;
    double width = 1.0;
    BorderStyle style = BorderStyle::solid;
    // -1 inside, 0 centred, +1 outside.
    double strokeAlign = -1.0;

    bool operator==(const BorderSide&) const = default;
    bool enabled() const { return style != BorderStyle::none && width > 0; }
    BorderSide scale(double t) const;
    QString toString() const;
    static BorderSide none() { return {Qt::black, 0, BorderStyle::none, -1}; }
};

enum class BoxShape { rectangle, circle };

// Even spacing along one edge: half dashes at both ends, equal dashes and gaps between.
std::vector<Range> uniformEdgeSegments(double length, double dash, double gap);
// Even spacing around a closed outline of the given length, starting at the phase.
std::vector<Range> uniformLoopSegments(double length, double dash, double phase, double gap);

struct DashStyle {
    BorderSide top, right, bottom, left;
    double dashLength = 0;
    double gap = 0;
    double phase = 0;

    bool hasEnabledSide() const;
    BorderSide primarySide() const;
    QPen strokePaint(const BorderSide& side) const;
    QRectF insetOf(const QRectF& r) const;
    std::vector<Range> edgeRanges(double length) const {
        return uniformEdgeSegments(length, dashLength, gap);
    }
    std::vector<Range> loopRanges(double length) const {
        return uniformLoopSegments(length, dashLength, phase, gap);
    }
};

class DashedBorder {
public:
    BorderSide top, right, bottom, left;
    double dashLength = 4;
    double phase = 0;

    static DashedBorder all(const BorderSide& side, double dashLength, double phase = 0) {
        return {side, side, side, side, dashLength, phase};
    }
    double space() const { return dashLength; }

    // A radius of none (or all zero) and a rectangle draws straight, evenly dashed sides.
    void paint(QPainter& painter, const QRectF& rect, BoxShape shape = BoxShape::rectangle,
               std::optional<double> borderRadius = std::nullopt) const;
    DashedBorder scale(double t) const;
    DashStyle style() const;
    QString toString() const;

    bool operator==(const DashedBorder& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom &&
               dashLength == o.dashLength && phase == o.phase;
    }
};

void paintDashedBorder(QPainter& painter, const QRectF& rect, const DashStyle& style,
                       std::optional<double> borderRadius, BoxShape shape);

}  // namespace qm::canvas
