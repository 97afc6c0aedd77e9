/*
 * Works out how wide a text is laid out, which string is displayed and how large its box becomes.
 * TextLayoutSpec holds one text's settings and passes them to the free functions below, which take
 * cluster widths and paragraphs from TextScaledHub. The scaled way first prepares the display
 * string, then raises the width to a floor and lays the string out; the legacy way derives its own
 * minimum width and leaves the height to a measurer supplied by the caller.
 */
#include "canvas_kit/text_layout_spec.h"

#include <algorithm>
#include <cmath>

#include "canvas_kit/text_scaled_hub.h"

namespace qm::canvas {

namespace {

// Keeps the toString() results on one line; the string is taken by value, so the caller's text is
// unchanged.
QString escapedLines(QString s) {
    return s.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
}

QString boolText(bool b) {
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

}  // namespace

const MinWidthFloorPolicy& TextMinWidthConfig::policy() {
    static const MinWidthFloorPolicy p;
    return p;
}

const MaxWidthCeilingPolicy& TextMaxWidthConfig::policy() {
    static const MaxWidthCeilingPolicy p;
    return p;
}

const SingleCharWrapPolicy& TextSingleCharConfig::policy() {
    static const SingleCharWrapPolicy p;
    return p;
}

double TextBoxWidthLimits::resolveLayoutWidth(double width) const {
    // Returned before the clamp so that a finite max cannot cut an unbounded width. With a min of
    // 12, a width of 8 becomes 12 and 30 stays 30.
    if (std::isinf(width) && width > 0) return width;
    return std::clamp(width, min, max);
}

QString TextBoxWidthLimits::toString() const {
    return QStringLiteral("TextBoxWidthLimits(min: %1, max: %2)").arg(min).arg(max);
}

QString ScaledTextDisplay::toString() const {
    return QStringLiteral("ScaledTextDisplay(minWidth: %1, display: %2)")
        .arg(minWidth)
        .arg(escapedLines(display));
}

QSizeF TextLayoutSpec::measure(const QSizeF& bounds, const LegacyMeasure& legacyMeasure,
                               bool scaled) const {
    // Only the width of the bounds affects the result; the height comes from the text.
    return measureTextBox({.boxSize = bounds,
                           .containsEmoji = containsEmoji,
                           .legacyMeasure = legacyMeasure,
                           .scaled = scaled,
                           .singleCharPerLine = singleCharPerLine,
                           .strutStyle = strutStyle,
                           .fontSize = fontSize,
                           .letterSpacing = letterSpacing,
                           .style = style,
                           .text = text,
                           .textAlign = textAlign,
                           .underline = underline});
}

TextBoxWidthLimits TextLayoutSpec::limits() const {
    return textBoxWidthLimits(style, text, fontSize, strutStyle);
}

ScaledTextDisplay TextLayoutSpec::prepare(double availableWidth) const {
    return prepareScaledText(singleCharPerLine, strutStyle, style, text, availableWidth, fontSize);
}

double TextLayoutSpec::layoutWidth(double availableWidth) const {
    return limits().resolveLayoutWidth(availableWidth);
}

std::shared_ptr<const ScaledTextLayout> TextLayoutSpec::layout(double availableWidth) const {
    // The display string is chosen by the width really available, while the paragraph is laid out
    // at that width raised to the floor, so the two can differ in a narrow box.
    return TextScaledHub::layout(strutStyle, style, prepare(availableWidth).display, fontSize,
                                 layoutWidth(availableWidth), textAlign);
}

QString TextLayoutSpec::toString() const {
    return QStringLiteral("TextLayoutSpec(text: ") + escapedLines(text) +
           QStringLiteral(", fontSize: ") + QString::number(fontSize) +
           QStringLiteral(", singleCharPerLine: ") + boolText(singleCharPerLine) + QLatin1Char(')');
}

QSizeF measureTextBox(const MeasureTextBoxArgs& a) {
    QSizeF box;
    const double width = a.boxSize.width();
    if (a.scaled) {
        const ScaledTextDisplay display = prepareScaledText(a.singleCharPerLine, a.strutStyle,
                                                            a.style, a.text, width, a.fontSize);
        // The floor is taken from the original text, not from the display string, which may have
        // gained line breaks.
        const double layoutWidth =
            textBoxWidthLimits(a.style, a.text, a.fontSize, a.strutStyle).resolveLayoutWidth(width);
        box = scaledMeasureBox(a.strutStyle, a.style, display.display, a.textAlign, layoutWidth,
                               a.fontSize, display.minWidth);
    } else {
        const double w = legacyTextLayoutWidth(a.containsEmoji, a.style, a.text, width, a.fontSize,
                                               a.letterSpacing);
        // Without a measurer the height is 0, so the box ends up with just the padding added
        // below.
        box = a.legacyMeasure ? a.legacyMeasure(a.text, w) : QSizeF(w, 0);
    }
    // Added after either way of measuring, so neither should include this padding itself; the
    // width is not touched.
    box.setHeight(box.height() +
                  textHeightPadding(a.containsEmoji, a.scaled, a.underline, a.fontSize));
    return box;
}

double legacyTextLayoutWidth(bool containsEmoji, const model::TextStyle& style, const QString& text,
                             double width, double fontSize, double letterSpacing) {
    if (std::isinf(width)) return width;
    const double widest = TextScaledHub::widestClusterWidth(style, text, fontSize);
    // A widest cluster of 10 gives a minimum of 10.2. When no cluster has a width, the font size
    // stands in: size 5 with spacing 0.5 gives 6.5, or 6.75 with emoji.
    const double minimum =
        widest > 0 ? widest * TextMinWidthConfig::policy().factor
                   : fontSize + (containsEmoji ? fontSize / 4 : fontSize / 5) + letterSpacing;
    // The outer max matters when negative letter spacing pulls the minimum below zero.
    return std::max(std::max(width, minimum), 0.0);
}

QSizeF scaledMeasureBox(const std::optional<model::StrutStyle>& strut,
                        const model::TextStyle& style, const QString& text, model::TextAlign align,
                        double width, double fontSize, double minWidth) {
    const bool infinite = std::isinf(width);
    const double layoutWidth = infinite ? width : std::max(width, minWidth);
    const QSizeF size = TextScaledHub::sizeOf(
        *TextScaledHub::layout(strut, style, text, fontSize, layoutWidth, align));
    // A finite box keeps the full layout width even if the text is narrower: width 8 with a
    // minWidth of 12 gives 12. Only unbounded text shrinks to its own measured width.
    return infinite ? size : QSizeF(layoutWidth, size.height());
}

TextBoxWidthLimits textBoxWidthLimits(const model::TextStyle& style, const QString& text,
                                      double fontSize,
                                      const std::optional<model::StrutStyle>& strut) {
    return {TextScaledHub::minWidthFloor(strut, style, text, fontSize),
            TextMaxWidthConfig::policy().max};
}

ScaledTextDisplay prepareScaledText(bool singleCharPerLine,
                                    const std::optional<model::StrutStyle>& strut,
                                    const model::TextStyle& style, const QString& text,
                                    double availableWidth, double fontSize) {
    const double widest = TextScaledHub::widestClusterWidth(style, text, fontSize, strut);
    // The floor is kept from going negative, while displayString receives the widest cluster as
    // measured.
    const double minWidth = widest > 0 ? widest : 0;
    return {TextScaledHub::displayString(text, singleCharPerLine, availableWidth, widest),
            minWidth};
}

}  // namespace qm::canvas
