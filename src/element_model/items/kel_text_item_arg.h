#pragma once
// What text measuring and the painters read of a text payload: the shown string, the
// alignment, strut, underline and emoji flags, the legacy text painter and the legacy sizes.
// The scaled sizes are the text layout kit's (canvas_kit).

#include <QSizeF>
#include <QString>
#include <limits>
#include <optional>
#include <vector>

#include "element_model/canvas/element_geometry.h"
#include "element_model/fonts/text_paragraph.h"
#include "element_model/items/draw_attribute_item.h"
#include "element_model/items/kel_text_item.h"
#include "element_model/items/text_params.h"

namespace qm::model {

inline constexpr double kDefaultTextFontSize = 5;

QString toString(TextCalcMode m);
QString toString(TextCalculateSizeType t);

// A run of text in one style, with the runs that follow it in its own style.
struct TextSpan {
    QString text;
    TextStyle style;
    std::vector<TextSpan> children;
    bool operator==(const TextSpan&) const = default;
};

namespace ZNTextSpan {
// A new span with the given text and style, else the old ones; children are kept.
TextSpan znCopyWith(const TextSpan& span, const std::optional<TextStyle>& style = std::nullopt,
                    const std::optional<QString>& text = std::nullopt);
}  // namespace ZNTextSpan

namespace KELTextItemArg {

// The content, or the fallback when the content is empty.
QString myShowString(const KELTextItem& item, const QString& fallback);
TextAlign textAlign(const KELTextItem& item);
// The payload's line height as leading, with a forced strut height.
StrutStyle strutStyle(const KELTextItem& item);
bool isUnderLine(const KELTextItem& item);
// The shown string in the payload's style.
TextSpan myTextSpan(const KELTextItem& item, const QString& fallback);
// Of the content, never of a fallback.
bool containsEmoji(const KELTextItem& item);
double fontSize(const KELTextItem& item);

// A laid-out painter of the legacy calculation: the strut of the style with the line height
// as leading (not forced), the payload's alignment, as wide as its longest line kept
// between minWidth and maxWidth.
struct TextPainter {
    TextParagraph paragraph;
    QSizeF size;
};
TextPainter textPainter(const KELTextItem& item,
                        double maxWidth = std::numeric_limits<double>::infinity(),
                        double minWidth = 0, const std::optional<QString>& string = std::nullopt);

// The size with its height grown by the legacy height padding.
QSizeF addSizeFromSize(const KELTextItem& item, const QSizeF& size);

}  // namespace KELTextItemArg

namespace ZNTextStyle {
KELTextItemArg::TextPainter znLayoutTextPainter(const TextStyle& style, const QString& text,
                                                TextAlign align, double leading, double maxWidth,
                                                double minWidth,
                                                double fontSize = kDefaultTextFontSize);
}  // namespace ZNTextStyle

namespace KelTextItemMeasure {
// Scaled only while scaled text is on, the payload is not legacy and the text is horizontal.
bool usesScaledCalc(const KELTextItem& item);
// The painter's size with the width as both its least and its greatest width.
QSizeF legacyMeasure(const KELTextItem& item, const QString& text, double width);
}  // namespace KelTextItemMeasure

namespace KELTextItemCalcModeExt {
KELTextItem migratedCalc(const KELTextItem& item);
}  // namespace KELTextItemCalcModeExt

namespace DrawAttributesItemArg {
// The content of the text payload of a text, code, serial-number or date element with its
// payloads present; none for any other element.
std::optional<QString> showTextString(const DrawAttributeItem& element);
}  // namespace DrawAttributesItemArg

}  // namespace qm::model
