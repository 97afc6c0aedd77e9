#pragma once
// Metrics of the readable text of code elements: the padding under it, the extra space at
// three small sizes, its size and full height, and the font size that fits a height.

#include <QMarginsF>
#include <QSizeF>

#include "element_model/items/kel_text_item.h"

namespace qm::model {

namespace DoubleTextFontSize {
bool fontSizeIsInteger(double fontSize);
// Bottom only: the size over 8 when whole, over 7 otherwise, at least 1.
QMarginsF fontPadding(double fontSize);
// The padding plus 1 at exactly 1.5, 2.5 and 3.5.
double allFontPadding(double fontSize);
// Bisection between 1 and 110 for the size whose text with its padding reaches the target;
// unrounded, callers round.
double calculateFontSize(double targetHeight);
}  // namespace DoubleTextFontSize

// The text payload of a code element; a style without a size counts as 5.
namespace KELTextItemDyCode {
QMarginsF fontPadding(const KELTextItem& item);
double allFontPadding(const KELTextItem& item);
double textFontSpace(const KELTextItem& item);
QSizeF codeTextSize(const KELTextItem& item);
double textRealHeight(const KELTextItem& item);
}  // namespace KELTextItemDyCode

}  // namespace qm::model
