#pragma once
// Geometry of one element and of plain sizes, rectangles, points and angles: the element's
// box and rotated bounds, what kind of element it really is, which sides may be resized and
// the size a resize drag gives. Lengths are millimetres on the label, angles degrees unless
// a name says radians.

#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <functional>
#include <limits>
#include <optional>
#include <span>

#include "element_model/items/draw_attribute_item.h"

namespace qm::model {

// Why a text-bearing element is measured again.
enum class TextCalculateSizeType { drag, upDataAttribute };

// The text measure a resize drag asks for: the size of the text box for the candidate size,
// or none when the caller keeps the candidate.
using TextMeasureFn = std::function<std::optional<QSizeF>(
    const KELTextItem& textItem, QSizeF originItemSize, EditType editType, double angle,
    TextCalculateSizeType calculateSizeType)>;

// ---- points, rectangles and angles

// p turned by theta radians about c (clockwise on screen, where y grows downwards).
QPointF znRotate(QPointF p, QPointF c, double theta);
struct FourVertices {
    QPointF topLeft, topRight, bottomLeft, bottomRight;
};
FourVertices znRectRotateFourVertices(const QRectF& r, QPointF c, double theta);
// Smallest axis-aligned rectangle holding the points; empty input gives the null rectangle.
QRectF znGetBounds(std::span<const QPointF> points);
QRectF znRotateRect(const QRectF& r, QPointF c, double theta);
QRectF znAugmentInsets(const QRectF& r, const QMarginsF& insets);
// Moves r so that its left and/or top are the given values; the size stays.
QRectF znRectCopy(const QRectF& r, std::optional<double> left, std::optional<double> top);
// left <= x < right and top <= y < bottom: right and bottom edges are outside.
bool rectContains(const QRectF& r, QPointF p);

double znNormalizedAngle(double a);  // in [0, 360)
bool znIsVerticalAngle(double a);    // exactly 90 or 270 once normalised
double znRotated90Within360(double a);

// ---- geometry of an element

QRectF rect(const DrawAttributeItem& e);
QPointF center(const DrawAttributeItem& e);
double radian(const DrawAttributeItem& e);
// Axis-aligned bounds of the element turned about its centre.
QRectF rotatedAabb(const DrawAttributeItem& e);
double maxY(const DrawAttributeItem& e);
QRectF lRect(const DrawAttributeItem& e);
QPointF lCenter(const DrawAttributeItem& e);
QRectF lRectRotate(const DrawAttributeItem& e);
bool isVerticalAngle(const DrawAttributeItem& e);

// ---- what an element really is: its kind together with the payloads that kind needs

bool isLine(const KELShapeItem& shape);
bool isSerialContent(const KELCodeItem& code);
// The scale mode a new or re-typed shape gets; none keeps the caller's own.
std::optional<ScaleMode> scaleModeFromAngle(ShapeType type);

bool isRealText(const DrawAttributeItem& e);
bool isRealOneCode(const DrawAttributeItem& e);
bool isRealTwoCode(const DrawAttributeItem& e);
bool isRealCode(const DrawAttributeItem& e);
bool isRealCodeSerial(const DrawAttributeItem& e);
bool isRealDate(const DrawAttributeItem& e);
bool isRealSerialNumber(const DrawAttributeItem& e);
bool isRealPicture(const DrawAttributeItem& e);
bool isRealMaterial(const DrawAttributeItem& e);
bool isRealShape(const DrawAttributeItem& e);
bool isMultipleBox(const DrawAttributeItem& e);
bool isRegardAsText(const DrawAttributeItem& e);
bool isRealHasText(const DrawAttributeItem& e);

// ---- resize rules

bool isWidthAdjustable(const DrawAttributeItem& e);
bool isHeightAdjustable(const DrawAttributeItem& e);
bool isAspectRatioLocked(const DrawAttributeItem& e);
// The other side for the given one at the element's current width / height ratio.
double convertByAspectRatio(const DrawAttributeItem& e, SizeValueType type, double value);
// The size while the resize handle is dragged by delta (millimetres).
QSizeF dragUpdateSize(const DrawAttributeItem& e, QPointF delta, const TextMeasureFn& measure,
                      QSizeF minSize);

// ---- sizes

QPointF znSizeScale(QSizeF s, QSizeF other);
double znMinSizeScale(QSizeF s, QSizeF other);
double znValueMin(QSizeF s);
inline constexpr double kInfinity = std::numeric_limits<double>::infinity();
QSizeF znEnsureMinMaxSize(QSizeF s, QSizeF minSize, bool keepAspectRatio = true,
                          QSizeF maxSize = QSizeF(kInfinity, kInfinity));
QSizeF znContainIn(QSizeF s, QSizeF container, bool fillWithRadio = true);
// Offset that places s inside c at alignment (ax, ay), each in -1 ... 1.
QPointF znAlignIn(QSizeF s, QSizeF c, Alignment a);

// Width and height swapped for a quarter or three-quarter turn. Takes the print rotation
// of the printer layer (any enumeration with rotate90 and rotate270).
template <class Rotation>
QSizeF rotatedSize(QSizeF s, Rotation r) {
    if (r == Rotation::rotate90 || r == Rotation::rotate270) return s.transposed();
    return s;
}

}  // namespace qm::model
