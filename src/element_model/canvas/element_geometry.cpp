/*
 * Works out where an element lies, what it can be treated as and how large it may become, with
 * functions that keep no state. A turned element is measured by rotating its four corners about
 * its centre and taking the bounds of the result. The isReal checks pair the edit type with the
 * payload it needs, which lets callers dereference that payload afterwards. A resize drag joins
 * the parts: the scale mode proposes a size, a text measure may replace it, and the size limits
 * are applied last.
 */
#include "element_model/canvas/element_geometry.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qm::model {

namespace {

constexpr double kEpsilon = 1e-10;
constexpr double kDegToRad = 0.017453292519943295;

// The upper bound is applied last, so it wins when lo is greater than hi; std::clamp would be
// undefined for such bounds.
double clampTo(double v, double lo, double hi) {
    return std::min(std::max(v, lo), hi);
}

}  // namespace

// ---- points, rectangles and angles

QPointF znRotate(QPointF p, QPointF c, double theta) {
    const double cs = std::cos(theta);
    const double sn = std::sin(theta);
    const double dx = p.x() - c.x();
    const double dy = p.y() - c.y();
    return {dx * cs - dy * sn + c.x(), dx * sn + dy * cs + c.y()};
}

// The names in the result refer to the corners before the turn. The initialiser is positional, so
// its order must follow the fields of FourVertices.
FourVertices znRectRotateFourVertices(const QRectF& r, QPointF c, double theta) {
    return {znRotate(r.topLeft(), c, theta), znRotate(r.topRight(), c, theta),
            znRotate(r.bottomLeft(), c, theta), znRotate(r.bottomRight(), c, theta)};
}

QRectF znGetBounds(std::span<const QPointF> points) {
    if (points.empty()) return {};
    // Seeding from the first point rather than from zero keeps the origin from being drawn into
    // the bounds.
    double l = points[0].x(), t = points[0].y(), r = l, b = t;
    for (const QPointF& p : points) {
        l = std::min(l, p.x());
        t = std::min(t, p.y());
        r = std::max(r, p.x());
        b = std::max(b, p.y());
    }
    return QRectF(QPointF(l, t), QPointF(r, b));
}

// A 40 x 20 box at (0, 0) turned by 90 degrees about (20, 10) gives x 10 to 30 and y -10 to 30, so
// 20 x 40.
QRectF znRotateRect(const QRectF& r, QPointF c, double theta) {
    const FourVertices v = znRectRotateFourVertices(r, c, theta);
    const std::array<QPointF, 4> pts{v.topLeft, v.topRight, v.bottomLeft, v.bottomRight};
    return znGetBounds(pts);
}

QRectF znAugmentInsets(const QRectF& r, const QMarginsF& m) {
    return QRectF(QPointF(r.left() - m.left(), r.top() - m.top()),
                  QPointF(r.right() + m.right(), r.bottom() + m.bottom()));
}

QRectF znRectCopy(const QRectF& r, std::optional<double> left, std::optional<double> top) {
    return QRectF(left.value_or(r.left()), top.value_or(r.top()), r.width(), r.height());
}

bool rectContains(const QRectF& r, QPointF p) {
    return r.left() <= p.x() && p.x() < r.right() && r.top() <= p.y() && p.y() < r.bottom();
}

double znNormalizedAngle(double a) {
    // fmod keeps the sign of a; the second pass brings -0.0 ... -360 into [0, 360).
    double m = std::fmod(a, 360.0);
    if (m < 0) m += 360.0;
    // A tiny negative a such as -1e-20 rounds to exactly 360 in the step above; this pass turns it
    // into 0. An ordinary -90 is already 270 and stays so.
    m = std::fmod(m + 360.0, 360.0);
    return m;
}

// The comparison is exact: 450 and -90 count as vertical, 89.999 does not.
bool znIsVerticalAngle(double a) {
    const double n = znNormalizedAngle(a);
    return n == 90.0 || n == 270.0;
}

double znRotated90Within360(double a) {
    double m = std::fmod(a + 90.0, 360.0);
    // -100 gives -10 from fmod and becomes 350 here; 300 wraps to 30 without this step.
    if (m < 0) m += 360.0;
    return m;
}

// ---- geometry of an element

QRectF rect(const DrawAttributeItem& e) {
    return QRectF(e.origin, e.size);
}

QPointF center(const DrawAttributeItem& e) {
    return e.origin + QPointF(e.size.width() / 2, e.size.height() / 2);
}

double radian(const DrawAttributeItem& e) {
    return e.angle * kDegToRad;
}

QRectF rotatedAabb(const DrawAttributeItem& e) {
    return znRotateRect(rect(e), center(e), radian(e));
}

double maxY(const DrawAttributeItem& e) {
    return rotatedAabb(e).bottom();
}

QRectF lRect(const DrawAttributeItem& e) {
    return QRectF(QPointF(0, 0), e.size);
}

QPointF lCenter(const DrawAttributeItem& e) {
    return QPointF(e.size.width() / 2, e.size.height() / 2);
}

// The unturned top-left corner is (0, 0) here, so the turned bounds can start below zero: a 40 x
// 20 element at 90 degrees has its top at -10.
QRectF lRectRotate(const DrawAttributeItem& e) {
    return znRotateRect(lRect(e), lCenter(e), radian(e));
}

bool isVerticalAngle(const DrawAttributeItem& e) {
    return znIsVerticalAngle(e.angle);
}

// ---- kinds

bool isLine(const KELShapeItem& shape) {
    return shape.shapeType == ShapeType::line;
}

bool isSerialContent(const KELCodeItem& code) {
    return code.contentType == CodeContentType::serial && code.serialNumberItem.has_value();
}

// The result depends on the shape type alone; no angle is involved.
std::optional<ScaleMode> scaleModeFromAngle(ShapeType type) {
    switch (type) {
        case ShapeType::line:
            return ScaleMode::widthOnly;
        case ShapeType::circle:
            return ScaleMode::equal;
        case ShapeType::ellipse:
        case ShapeType::roundedRectangle:
            return ScaleMode::nonEqual;
        case ShapeType::rectangle:
        case ShapeType::triangle:
            break;
    }
    return std::nullopt;
}

// The edit type alone does not prove that its payload is present, hence both tests here and in the
// checks below.
bool isRealText(const DrawAttributeItem& e) {
    return e.editType == EditType::text && e.textItem.has_value();
}
bool isRealOneCode(const DrawAttributeItem& e) {
    return e.editType == EditType::oneCode && e.codeItem && e.textItem;
}
bool isRealTwoCode(const DrawAttributeItem& e) {
    return e.editType == EditType::twoCode && e.codeItem && e.textItem;
}
bool isRealCode(const DrawAttributeItem& e) {
    return isCode(e.editType) && e.codeItem && e.textItem;
}
bool isRealCodeSerial(const DrawAttributeItem& e) {
    // The order matters: isRealCode proves that codeItem is set before it is dereferenced.
    return isRealCode(e) && isSerialContent(*e.codeItem);
}
bool isRealDate(const DrawAttributeItem& e) {
    return e.editType == EditType::date && e.dateItem && e.textItem;
}
bool isRealSerialNumber(const DrawAttributeItem& e) {
    return e.editType == EditType::serialNumber && e.serialNumberItem && e.textItem;
}
bool isRealPicture(const DrawAttributeItem& e) {
    return e.editType == EditType::picture && e.pictureItem.has_value();
}
bool isRealMaterial(const DrawAttributeItem& e) {
    return isMaterial(e.editType) && e.materialItem.has_value();
}
bool isRealShape(const DrawAttributeItem& e) {
    return e.editType == EditType::shape && e.shapeItem.has_value();
}
bool isMultipleBox(const DrawAttributeItem& e) {
    return e.editType == EditType::multipleBox;
}
// Codes are left out although they carry a textItem, so a drag does not measure them as text;
// isRealHasText includes them.
bool isRegardAsText(const DrawAttributeItem& e) {
    return isRealText(e) || isRealSerialNumber(e) || isRealDate(e);
}
bool isRealHasText(const DrawAttributeItem& e) {
    return isRealText(e) || isRealCode(e) || isRealSerialNumber(e) || isRealDate(e);
}

// ---- resize rules

bool isWidthAdjustable(const DrawAttributeItem& e) {
    return !isMultipleBox(e) && !e.locked;
}

bool isHeightAdjustable(const DrawAttributeItem& e) {
    if (isMultipleBox(e) || e.locked) return false;
    if (isRealPicture(e) || isRealMaterial(e) || isRealOneCode(e) || isRealTwoCode(e)) return true;
    return isRealShape(e) && !isLine(*e.shapeItem);
}

bool isAspectRatioLocked(const DrawAttributeItem& e) {
    return e.scaleMode == ScaleMode::equal;
}

// At 40 x 20 the ratio is 2, so a width of 60 gives a height of 30, and a height of 30 gives a
// width of 60.
double convertByAspectRatio(const DrawAttributeItem& e, SizeValueType type, double value) {
    const double r = e.size.width() / e.size.height();
    return type == SizeValueType::width ? value / r : value * r;
}

QSizeF dragUpdateSize(const DrawAttributeItem& e, QPointF delta, const TextMeasureFn& measure,
                      QSizeF minSize) {
    const double w = e.size.width();
    const double h = e.size.height();
    QSizeF candidate;
    switch (e.scaleMode) {
        case ScaleMode::equal: {
            // The smaller factor is used for both sides: 40 x 20 dragged by (20, 5) has factors
            // 1.5 and 1.25 and becomes 50 x 25.
            double k = znMinSizeScale(e.size, QSizeF(w + delta.x(), h + delta.y()));
            // A side of zero length has no factor; keep the size rather than write NaN.
            if (!std::isfinite(k)) k = 1;
            candidate = QSizeF(w * k, h * k);
            break;
        }
        case ScaleMode::heightOnly:
            candidate = QSizeF(w, h + delta.y());
            break;
        case ScaleMode::widthOnly:
            candidate = QSizeF(w + delta.x(), h);
            break;
        case ScaleMode::nonEqual:
            candidate = QSizeF(w + delta.x(), h + delta.y());
            break;
    }
    // The measure is given the candidate, not the stored size. An unset function or an empty
    // result keeps the candidate. isRegardAsText guarantees that textItem is set.
    if (isRegardAsText(e) && measure) {
        if (auto measured =
                measure(*e.textItem, candidate, e.editType, e.angle, TextCalculateSizeType::drag)) {
            candidate = *measured;
        }
    }
    // The limits come last so that a measured size obeys the minimum too.
    return znEnsureMinMaxSize(candidate, minSize, e.scaleMode == ScaleMode::equal);
}

// ---- sizes

QPointF znSizeScale(QSizeF s, QSizeF o) {
    return QPointF(o.width() / s.width(), o.height() / s.height());
}

// The largest uniform factor at which s, with positive sides, still fits inside o.
double znMinSizeScale(QSizeF s, QSizeF o) {
    return std::min(o.width() / s.width(), o.height() / s.height());
}

double znValueMin(QSizeF s) {
    return std::min(s.width(), s.height());
}

QSizeF znEnsureMinMaxSize(QSizeF s, QSizeF m, bool keepAspectRatio, QSizeF maxSize) {
    const QSizeF& M = maxSize;
    if (!keepAspectRatio) {
        return QSizeF(std::max(clampTo(s.width(), m.width(), M.width()), 0.0),
                      std::max(clampTo(s.height(), m.height(), M.height()), 0.0));
    }
    // Taken before a and b can be replaced below, so r describes the incoming size. A height of
    // nearly zero gets the ratio 1.
    const double r =
        std::abs(s.height()) >= kEpsilon ? std::abs(s.width()) / std::abs(s.height()) : 1.0;
    double a = std::abs(s.width());
    double b = std::abs(s.height());
    // Without two usable sides the work restarts from the minimum size: 40 x 0 with a minimum of
    // 10 x 5 has r = 1 and ends as 10 x 10.
    if (a < kEpsilon || b < kEpsilon) {
        a = m.width();
        b = m.height();
    }
    if (m.width() <= a && a <= M.width() && m.height() <= b && b <= M.height() &&
        std::abs(a / b - r) < kEpsilon) {
        return QSizeF(a, b);
    }
    if (r < kEpsilon) {
        // A (nearly) zero width has no usable ratio: the height would follow as infinite.
        // Each side is then only raised to its minimum.
        return QSizeF(clampTo(a, m.width(), M.width()), clampTo(b, m.height(), M.height()));
    }
    // One factor serves both sides: 20 x 5 with a minimum of 10 x 10 needs k = 2 for its height
    // and becomes 40 x 10. Maximums are looked at after minimums, so shrinking overrides growing.
    double k = 1;
    if (a < m.width()) k = std::max(k, m.width() / a);
    if (b < m.height()) k = std::max(k, m.height() / b);
    if (a > M.width()) k = std::min(k, M.width() / a);
    if (b > M.height()) k = std::min(k, M.height() / b);
    // Clamping again lets the limits win over the ratio when both cannot hold: with a maximum of
    // 30 x 30 the same 20 x 5 ends as 30 x 10.
    return QSizeF(std::abs(clampTo(a * k, m.width(), M.width())),
                  std::abs(clampTo(a * k / r, m.height(), M.height())));
}

QSizeF znContainIn(QSizeF s, QSizeF c, bool fillWithRadio) {
    const double w = s.width();
    const double h = s.height();
    if (w > c.width()) {
        // The fit by width comes first: 200 x 100 in 100 x 100 gives 100 x 50. 200 x 300 would
        // still be 150 tall, so it drops to the fit by height at the end, whose smaller factor
        // keeps the width inside as well.
        const QSizeF candidate(c.width(), h * c.width() / w);
        if (candidate.height() <= c.height()) return candidate;
    } else if (h <= c.height()) {
        if (!fillWithRadio) return s;
        // The size already fits and grows until one side touches: 20 x 10 in 100 x 100 has factors
        // 5 and 10 and becomes 100 x 50.
        const double k = std::min(c.width() / w, c.height() / h);
        return QSizeF(w * k, h * k);
    }
    return QSizeF(w * c.height() / h, c.height());
}

// Maps -1 ... 1 onto the free space: a width of 40 in 100 gives offsets 0, 30 and 60 for -1, 0 and
// 1.
QPointF znAlignIn(QSizeF s, QSizeF c, Alignment a) {
    return QPointF((c.width() - s.width()) * (a.x + 1) / 2,
                   (c.height() - s.height()) * (a.y + 1) / 2);
}

}  // namespace qm::model
