/*
 * Derives from a text payload what measuring and painting need, and lays text out by the legacy
 * calculation. Sizes come from one path: legacyMeasure calls textPainter, which hands the
 * payload's style, alignment and line height to znLayoutTextPainter. addSizeFromSize is a separate
 * step that the painter does not apply. usesScaledCalc tells whether the legacy path is the wrong
 * one for a payload, and migratedCalc moves a payload to the scaled mode. Payloads are taken by
 * const reference and never changed.
 */
#include "element_model/items/kel_text_item_arg.h"

#include <algorithm>
#include <cmath>

#include "element_model/canvas/element_geometry.h"

namespace qm::model {

QString toString(TextCalcMode m) {
    return m == TextCalcMode::scaled ? QStringLiteral("TextCalcMode.scaled")
                                     : QStringLiteral("TextCalcMode.legacy");
}

QString toString(TextCalculateSizeType t) {
    return t == TextCalculateSizeType::drag
               ? QStringLiteral("TextCalculateSizeType.drag")
               : QStringLiteral("TextCalculateSizeType.upDataAttribute");
}

// Each argument left out keeps the span's own value. Children keep their own styles, so a new
// style reaches only this run.
TextSpan ZNTextSpan::znCopyWith(const TextSpan& span, const std::optional<TextStyle>& style,
                                const std::optional<QString>& text) {
    return {text.value_or(span.text), style.value_or(span.style), span.children};
}

TextSpan KELTextItemArg::myTextSpan(const KELTextItem& item, const QString& fallback) {
    return {myShowString(item, fallback), item.textStyle, {}};
}

QString KELTextItemArg::myShowString(const KELTextItem& item, const QString& fallback) {
    return item.content.isEmpty() ? fallback : item.content;
}

TextAlign KELTextItemArg::textAlign(const KELTextItem& item) {
    return AlignmentTextAlignExt::textAlign(item.alignment);
}

StrutStyle KELTextItemArg::strutStyle(const KELTextItem& item) {
    return ZNTextStyle::znStrutStyle(item.textStyle, item.lineHeight, true);
}

bool KELTextItemArg::isUnderLine(const KELTextItem& item) {
    return ZNTextStyle::znIsUnderline(item.textStyle);
}

bool KELTextItemArg::containsEmoji(const KELTextItem& item) {
    return ZNString::znContainsEmoji(item.content);
}

// A style without a size counts as 5, the same default znLayoutTextPainter uses, so padding and
// layout agree.
double KELTextItemArg::fontSize(const KELTextItem& item) {
    return item.textStyle.fontSize.value_or(kDefaultTextFontSize);
}

// Lines are broken at maxWidth first; only then is the box width known and the lines aligned
// within it. The size in the style wins over fontSize, which is used only when the style has none.
KELTextItemArg::TextPainter ZNTextStyle::znLayoutTextPainter(const TextStyle& style,
                                                             const QString& text, TextAlign align,
                                                             double leading, double maxWidth,
                                                             double minWidth, double fontSize) {
    const double size = style.fontSize.value_or(fontSize);
    TextParagraph paragraph =
        TextParagraph::layout(text, style, size, znStrutStyle(style, leading), align, maxWidth);
    // The painter is as wide as its longest line, kept between the two widths; an unlimited
    // least width would make an unlimited box, so it counts as none.
    const double least = std::isfinite(minWidth) ? minWidth : 0;
    // With a longest line of 30 and a maximum of 50, a least width of 0 gives 30 and one of 40
    // gives 40. The maximum is applied last, so it wins over a least width of 80 and gives 50.
    const double width = std::min(std::max(paragraph.longestLine(), least), maxWidth);
    paragraph.alignWithin(width);
    // The height must be read before the paragraph is moved into the result.
    const QSizeF size2(width, paragraph.height());
    return {std::move(paragraph), size2};
}

KELTextItemArg::TextPainter KELTextItemArg::textPainter(const KELTextItem& item, double maxWidth,
                                                        double minWidth,
                                                        const std::optional<QString>& string) {
    // A given string replaces the content even when it is empty; only an absent one falls back to
    // it.
    return ZNTextStyle::znLayoutTextPainter(item.textStyle, string.value_or(item.content),
                                            textAlign(item), item.lineHeight, maxWidth, minWidth);
}

QSizeF KELTextItemArg::addSizeFromSize(const KELTextItem& item, const QSizeF& size) {
    // The padding depends on the payload's own content, style and font size, not on the text that
    // was measured for the size. The width passes through unchanged.
    const double pad =
        textHeightPadding(containsEmoji(item), false, isUnderLine(item), fontSize(item));
    return {size.width(), size.height() + pad};
}

bool KelTextItemMeasure::usesScaledCalc(const KELTextItem& item) {
    // All three must hold: a payload in scaled mode with vertical or arc text is still measured
    // the legacy way.
    return TextRenderConfig::scaled() && item.sizeCalcMode != TextCalcMode::legacy &&
           item.textOrientation == TextOrientation::horizontal;
}

QSizeF KelTextItemMeasure::legacyMeasure(const KELTextItem& item, const QString& text,
                                         double width) {
    // With a finite width the box comes out exactly that wide and only the height depends on the
    // text. With an infinite one it is as wide as the longest line.
    return KELTextItemArg::textPainter(item, width, width, text).size;
}

KELTextItem KELTextItemCalcModeExt::migratedCalc(const KELTextItem& item) {
    if (item.sizeCalcMode == TextCalcMode::scaled) return item;
    // Only the mode changes. Sizes are not measured again here, and rotated, vertical or arc text
    // still fails usesScaledCalc afterwards.
    return item.copyWith({.sizeCalcMode = TextCalcMode::scaled});
}

std::optional<QString> DrawAttributesItemArg::showTextString(const DrawAttributeItem& e) {
    // This test has to come first, as textItem is dereferenced below without a check. A text
    // element with empty content gives an empty string, not none.
    if (!isRealHasText(e)) return std::nullopt;
    return e.textItem->content;
}

}  // namespace qm::model
