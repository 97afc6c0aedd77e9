/*
 * Computes and paints the ticks, numbers and bands of one ruler. RulerPainter::paint fills the
 * background and the selection band, then asks ticks for the marks; ticks converts millimetres to
 * the ruler's unit, picks a spacing through levelFor and leaves the positions to computeTicks.
 * Positions are pixels along the ruler, while tick values are in its unit. A vertical ruler goes
 * through the same drawing code with x and y swapped, and only its numbers are turned separately.
 */
#include "canvas_kit/ruler.h"

#include <QFont>
#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

namespace qm::canvas {

int RulerTickLevel::majorEvery() const {
    // Rounded because a quotient of decimal steps can land just below a whole number, which a
    // plain cast would cut to one less.
    return int(std::lround(majorStep / minorStep));
}

std::optional<int> RulerTickLevel::middleEvery() const {
    const int every = majorEvery();
    // An odd count has no tick halfway: steps 1 and 5 give 5 and no middle, steps 1 and 10 give a
    // middle every 5.
    if (every % 2 != 0) return std::nullopt;
    return every / 2;
}

RulerTickLevel RulerTickScaleConfig::levelFor(RulerUnit unit, double pixelsPerMm) const {
    const auto& list = unit == RulerUnit::inch ? inch : mm;
    if (list.empty()) return {std::numeric_limits<double>::infinity(), 1, 10, true};
    const double value = unit == RulerUnit::inch ? pixelsPerMm * kMmPerInch : pixelsPerMm;
    // The first match wins, so levels must be listed by rising maxScale. At 4 pixels per mm an
    // inch ruler compares 101.6, passes 63 and takes the editor level below 127. The last level
    // serves any zoom that no limit exceeds.
    for (const auto& level : list)
        if (level.maxScale > value) return level;
    return list.back();
}

RulerTickScaleConfig RulerTickScaleConfig::editor() {
    const double inf = std::numeric_limits<double>::infinity();
    // Each row is limit, minor step, major step, middle flag. At 2 pixels per mm the row below 2.5
    // applies: ticks every 2 mm lie 4 pixels apart and numbers every 20 mm lie 40 apart.
    return {{{0.4, 50, 500, true},
             {0.8, 10, 100, true},
             {1.5, 5, 50, true},
             {2.5, 2, 20, true},
             {inf, 1, 10, true}},
            {{63, 1, 5, true}, {127, 0.25, 1, true}, {inf, 0.1, 1, true}}};
}

QColor RulerZoneStyle::applyOpacity(QColor c) const {
    if (!opacity || *opacity >= 1) return c;
    // Multiplies the colour's own alpha: 0.8 at opacity 0.5 becomes 0.4.
    c.setAlphaF(float(c.alphaF() * std::clamp(*opacity, 0.0, 1.0)));
    return c;
}

std::optional<QColor> RulerZoneStyle::resolveBackground() const {
    if (!background) return std::nullopt;
    return applyOpacity(*background);
}

QString RulerStyleConfig::defaultLabelFormatter(double value) {
    const double whole = std::round(value);  // half away from zero
    if (std::abs(value - whole) <= kRulerEpsilon) return QString::number(qint64(whole));
    return QString::number(value, 'f', 1);
}

namespace RulerGeometry {

std::vector<RulerTick> computeTicks(const RulerGeometryInput& in, const RulerTickLevel& level,
                                    RulerMode mode, std::optional<RulerRange> visibleRange) {
    const double step = level.minorStep;
    if (in.pixelsPerUnit <= 0 || in.length <= 0 || step <= 0) return {};
    double low = 0, high = in.length;
    if (visibleRange) {
        low = std::max(visibleRange->first, 0.0);
        high = std::min(in.length, visibleRange->second);
    }
    if (low >= high) return {};
    // Inverts the position formula used in the loop. With origin 20, 4 pixels per unit and length
    // 100, the pixels 0 to 100 are the values -5 to 20.
    double unitLow = (low - in.origin) / in.pixelsPerUnit;
    double unitHigh = (high - in.origin) / in.pixelsPerUnit;
    if (mode == RulerMode::paperRange) {
        unitLow = std::max(unitLow, 0.0);
        unitHigh = std::min(unitHigh, in.paperLength);
    }
    // The epsilon keeps a tick lying exactly on a bound when division leaves the quotient a hair
    // off: 3.0000000001 still starts at 3.
    const auto first = qint64(std::ceil(unitLow / step - kRulerEpsilon));
    const auto last = qint64(std::floor(unitHigh / step + kRulerEpsilon));
    std::vector<RulerTick> out;
    if (last < first) return out;
    // At least 1, since the count is a divisor below.
    const int majorEvery = std::max(1, level.majorEvery());
    const auto middleEvery = level.middleEvery();
    auto mod = [](qint64 i, qint64 n) { return ((i % n) + n) % n; };
    for (qint64 i = first; i <= last; ++i) {
        RulerTick t;
        // Major is tested first because its multiples are also multiples of the middle count: with
        // 10 and 5, index 10 fits both.
        if (mod(i, majorEvery) == 0)
            t.kind = RulerTickKind::major;
        else if (middleEvery && *middleEvery > 0 && mod(i, *middleEvery) == 0)
            t.kind = RulerTickKind::middle;
        // Computed from the index rather than summed up, so rounding errors of steps like 0.1 do
        // not build up along the ruler.
        t.value = double(i) * step;
        t.position = t.value * in.pixelsPerUnit + in.origin;
        // The tolerance keeps the ticks at 0 and at the paper's end inside the paper.
        t.zone = (t.value < -kRulerEpsilon || t.value > in.paperLength + kRulerEpsilon)
                     ? RulerZone::outOfPaper
                     : RulerZone::inPaper;
        if (t.kind == RulerTickKind::major)
            t.label = RulerStyleConfig::defaultLabelFormatter(t.value);
        out.push_back(std::move(t));
    }
    return out;
}

}  // namespace RulerGeometry

std::vector<RulerTick> RulerPainter::ticks(double length) const {
    const double u = config.unit == RulerUnit::inch ? kMmPerInch : 1;
    // For inches, 4 pixels per mm become 101.6 per inch and 50.8 mm of paper become 2.
    const RulerGeometryInput in{origin, u * scale, paperLength / u, length};
    return RulerGeometry::computeTicks(in, config.levelFor(scale), config.mode, visibleRange);
}

void RulerPainter::paint(QPainter& painter, double length) const {
    const double T = config.thickness;
    if (length <= 0 || T <= 0) return;
    const auto& style = config.style;
    painter.save();
    if (axis == RulerAxis::vertical) {
        // Drawn as a horizontal ruler turned so that its start edge is the left side.
        painter.translate(0, 0);
        // Swaps x and y, so "along" runs down the screen and "across" runs to the right.
        painter.setTransform(QTransform(0, 1, 1, 0, 0, 0), true);
    }
    auto across = [&](double a, double b) { return QRectF(a, 0, b - a, T); };
    // Background.
    const auto outBg = style.outOfPaperZone.resolveBackground();
    if (config.mode == RulerMode::fullScreen && outBg) {
        // The outside colour covers the whole length first and the paper's stretch is laid over
        // it; paper scrolled out of view clamps to an empty stretch and is skipped.
        painter.fillRect(across(0, length), *outBg);
        const double a = std::clamp(origin, 0.0, length);
        const double b = std::clamp(origin + paperLength * scale, 0.0, length);
        if (b > a) painter.fillRect(across(a, b), style.backgroundColor);
    } else {
        painter.fillRect(across(0, length), style.backgroundColor);
    }
    // Selection band.
    std::optional<RulerRange> band;
    if (highlight) {
        const double a = highlight->first * scale + origin;
        const double b = highlight->second * scale + origin;
        // The highlight's ends may come in either order; the band is cut to the ruler and dropped
        // when nothing of it is left.
        const double lo = std::max(std::min(a, b), 0.0), hi = std::min(std::max(a, b), length);
        if (hi > lo) band = RulerRange{lo, hi};
    }
    if (band && style.highlightZone.background)
        painter.fillRect(across(band->first, band->second),
                         *style.highlightZone.resolveBackground());
    // Ticks and labels.
    QFont font;
    font.setPixelSize(int(style.labelFontSize));
    const QFontMetricsF fm(font);
    painter.setFont(font);
    // Numbers read left to right in every language: "-80", never "80-" in a mirrored window.
    painter.setLayoutDirection(Qt::LeftToRight);
    for (const auto& t : ticks(length)) {
        const bool inBand = band && t.position >= band->first && t.position <= band->second;
        // The selection takes precedence over the out-of-paper style.
        const RulerZoneStyle* zone = inBand                            ? &style.highlightZone
                                     : t.zone == RulerZone::outOfPaper ? &style.outOfPaperZone
                                                                       : nullptr;
        const QColor color = zone ? zone->applyOpacity(style.tickColor) : style.tickColor;
        const double factor = t.kind == RulerTickKind::major    ? style.majorHeight
                              : t.kind == RulerTickKind::middle ? style.middleHeight
                                                                : style.minorHeight;
        const double len = factor * T;
        // With thickness 20 and factor 0.3 a tick is 6 pixels long, running from 14 to 20 at the
        // end anchor and from 0 to 6 at the start.
        const double from = config.anchor == RulerTickAnchor::start ? 0 : T - len;
        painter.setPen(QPen(color, style.tickStrokeWidth));
        painter.drawLine(QPointF(t.position, from), QPointF(t.position, from + len));
        if (!t.label) continue;
        const double w = fm.horizontalAdvance(*t.label);
        const double h = fm.height();
        // Shifts a number inward at the ruler's ends: one 12 pixels wide at position 0 is centred
        // at 6. The inner max keeps the upper bound from falling below the lower, which std::clamp
        // requires, when the number is wider than the ruler.
        const double centre = std::clamp(t.position, w / 2, std::max(w / 2, length - w / 2));
        // The tick line is already drawn by now, so only the number is left out.
        if (centre - w / 2 < labelsFrom) continue;
        const double top = config.anchor == RulerTickAnchor::end ? style.labelOffset.y()
                                                                 : T - h - style.labelOffset.y();
        painter.setPen(zone ? zone->applyOpacity(style.labelColor) : style.labelColor);
        if (axis == RulerAxis::horizontal) {
            painter.drawText(QRectF(centre - w / 2, top, w, h), Qt::AlignCenter, *t.label);
        } else {
            // Reads from bottom to top, centred across the thickness near the outer edge.
            painter.save();
            const double x = config.anchor == RulerTickAnchor::end
                                 ? h / 2 + style.labelOffset.x()
                                 : T - h / 2 - style.labelOffset.x();
            // The swap is its own inverse; text drawn under it would come out mirrored.
            painter.setTransform(QTransform(0, 1, 1, 0, 0, 0), true);  // back to vertical space
            painter.translate(x, centre);
            painter.rotate(-90);
            painter.drawText(QRectF(-w / 2, -h / 2, w, h), Qt::AlignCenter, *t.label);
            painter.restore();
        }
    }
    if (style.border) {
        // Half a pixel inside the edge, a line of width 1 fills exactly the last pixel row. It
        // comes last and so lies over the tick ends.
        painter.setPen(QPen(style.border->first, 1));
        painter.drawLine(QPointF(0, T - 0.5), QPointF(length, T - 0.5));
    }
    painter.restore();
}

}  // namespace qm::canvas
