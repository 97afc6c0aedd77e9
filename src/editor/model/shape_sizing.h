#pragma once
// Shape sizes and payload clean-up the draw manager applies when shapes are loaded, created,
// resized, restyled and written out. Lengths are millimetres of the label.

#include <QMarginsF>
#include <QSizeF>
#include <optional>

#include "element_model/items/draw_attributes_list.h"
#include "element_model/items/kel_shape_item.h"

namespace qm::editor {

namespace ShapeSizingConfig {
inline constexpr double kRenderPadding = 1.0;
inline constexpr double kMinContent = 2.0;
inline constexpr double kMaxStrokeWidth = 10.0;

QMarginsF renderPadding(bool isLine, double strokeWidth);
double minWidth(bool isLine, double strokeWidth);
double minHeight(bool isLine, double strokeWidth);
// Unbounded: shapes have no upper size.
double maxWidth(double strokeWidth);
double maxHeight(double strokeWidth);
double maxStrokeWidth(QSizeF size);
double maxRoundedCorner(QSizeF size, double strokeWidth);
}  // namespace ShapeSizingConfig

namespace ShapeItemCompatibility {
// A rectangle with a corner becomes a rounded rectangle; a missing corner (−1) becomes 3.0
// for a rounded rectangle and 0.0 otherwise.
model::KELShapeItem normalizeLoadedShape(const model::KELShapeItem& s);
// The corner clamped to what the size leaves room for.
model::KELShapeItem normalizedShapeForSize(const model::KELShapeItem& s, QSizeF size);
model::DrawAttributeItem normalizeRoundedCorner(const model::DrawAttributeItem& e);
model::DrawAttributeItem normalizeLoadedItem(const model::DrawAttributeItem& e);
model::DrawList normalizeLoadedItems(const model::DrawList& list);
// A dash switched on without lengths gets "1,1,1,1"; the switch then follows the lengths.
model::KELShapeItem normalizeDashForOutput(const model::KELShapeItem& s);
model::DrawAttributeItem normalizeForOutput(const model::DrawAttributeItem& e);
double effectiveRoundedCorner(const model::DrawAttributeItem& e);
}  // namespace ShapeItemCompatibility

// Defaults that scale with the label (progressScale = label width ÷ 300).
namespace KELShapeUtilsItem {
double strokeWidth(double progressScale);
double allLineSpace(double progressScale);
}  // namespace KELShapeUtilsItem

namespace KELShapeItemDy {
// The size of a new shape (no element) or of an element switched to `shape`'s type, grown to
// the stroke's minimum when a stroke width is given.
QSizeF getNewItemSize(const model::KELShapeItem& shape, QSizeF labelSize,
                      const std::optional<model::DrawAttributeItem>& element = std::nullopt,
                      std::optional<double> strokeWidth = std::nullopt);
}  // namespace KELShapeItemDy

// The size within the shape's limits: uniform when keeping the aspect ratio, else per axis.
QSizeF normalizedShapeSize(const model::KELShapeItem& shape, QSizeF size,
                           bool keepAspectRatio = false);
// Never enlarged except to reach the minimum; shrunk evenly to fit the maximum; the minimum
// wins when both cannot hold.
QSizeF fitUniformSize(QSizeF size, double maxHeight, double maxWidth, double minHeight,
                      double minWidth);

// How a new shape of a type may be resized.
model::ScaleMode shapeScaleMode(model::ShapeType type);

}  // namespace qm::editor
