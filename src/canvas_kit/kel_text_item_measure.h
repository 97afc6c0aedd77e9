#pragma once
// The sizes of text-bearing elements: the box of a text payload for a bounds and text, its
// natural and initial size and its width limits, through the text layout kit.

#include <QSizeF>
#include <QString>
#include <optional>

#include "canvas_kit/text_layout_spec.h"
#include "element_model/canvas/element_geometry.h"
#include "element_model/items/edit_type.h"
#include "element_model/items/kel_text_item.h"
#include "element_model/items/text_params.h"

namespace qm::canvas {

namespace KelTextItemMeasure {
// The layoutSpec of a text in the named style (default the payload's); sizes default to 5 and
// letter spacing to 0.
TextLayoutSpec layoutSpec(const model::KELTextItem& item, const QString& text,
                          const std::optional<model::TextStyle>& style = std::nullopt);
// None for code kinds, whose caller keeps the size. Without a layout text the shown string
// of the fallback is measured.
std::optional<QSizeF> measureSize(const model::KELTextItem& item, model::EditType editType,
                                  const std::optional<QString>& layoutText, const QSizeF& bounds,
                                  const QString& fallback);
std::optional<QSizeF> measureDragSize(const model::KELTextItem& item, model::EditType editType,
                                      const QString& layoutText, const QSizeF& bounds);
QSizeF measureTextBox(const model::KELTextItem& item, const QSizeF& bounds, const QString& text);
}  // namespace KelTextItemMeasure

namespace KELTextItemCalcModeExt {
TextBoxWidthLimits widthLimits(const model::KELTextItem& item, const QString& fallback,
                               const std::optional<QString>& layoutText = std::nullopt);
}  // namespace KELTextItemCalcModeExt

namespace KELTextItemArg {
// The shown string's size without a width limit.
QSizeF onlyCalculateSize(const model::KELTextItem& item, const QString& fallback);
// The natural size with a margin of the kind times the scale: serial number 5, date none,
// every other kind 15.
QSizeF initComputeTextItemSize(const model::KELTextItem& item, model::EditType editType,
                               const QString& fallback, double scale);
}  // namespace KELTextItemArg

namespace KELTextItemDy {
// The re-measure the print path runs when a page's values rewrite a text; angle and reason
// are passed along unused.
std::optional<QSizeF> calculateSize(const model::KELTextItem& textItem,
                                    const QSizeF& originItemSize, model::EditType editType,
                                    double angle, model::TextCalculateSizeType calculateSizeType,
                                    const QString& fallback);
}  // namespace KELTextItemDy

}  // namespace qm::canvas
