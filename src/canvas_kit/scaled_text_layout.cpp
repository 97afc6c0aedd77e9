/*
 * Lays text out at an enlarged or reduced size and undoes that scale on output. Both static
 * functions derive the same scale from the font size and apply it to the style; layout also scales
 * the strut and the width limit and stores the scale, which paint later divides out.
 */
#include "canvas_kit/scaled_text_layout.h"

#include <QPainter>

namespace qm::canvas {

namespace {

// Absolute lengths of the style grow with the scale; the line height is dropped, the strut
// sets line heights.
model::TextStyle scaledStyle(model::TextStyle s, double scale) {
    if (scale != 1) {
        if (s.fontSize) *s.fontSize *= scale;
        if (s.letterSpacing) *s.letterSpacing *= scale;
        if (s.wordSpacing) *s.wordSpacing *= scale;
    }
    s.height.reset();
    return s;
}

std::optional<model::StrutStyle> scaledStrut(std::optional<model::StrutStyle> strut, double scale) {
    if (strut && scale != 1 && strut->fontSize) *strut->fontSize *= scale;
    return strut;
}

}  // namespace

std::shared_ptr<ScaledTextLayout> ScaledTextLayout::layout(
    const std::optional<model::StrutStyle>& strut, const model::TextStyle& style,
    const QString& text, model::TextAlign align, double fontSize, double maxWidth) {
    const double scale = fontSize > 0 ? kReferenceFontSize / fontSize : 1;
    const model::TextStyle s = scaledStyle(style, scale);
    const std::optional<model::StrutStyle> st = scaledStrut(strut, scale);
    // A font size in the style wins over the fontSize argument, which still sets the scale.
    const double size = s.fontSize.value_or(fontSize * scale);
    // For font size 2.5 the scale is 4, so a limit of 30 becomes 120.
    std::shared_ptr<ScaledTextLayout> l(new ScaledTextLayout(
        model::TextParagraph::layout(text, s, size, st, align, maxWidth * scale)));
    l->scale_ = scale;
    return l;
}

double ScaledTextLayout::widestClusterWidth(const model::TextStyle& style, const QString& text,
                                            double fontSize) {
    const double scale = fontSize > 0 ? kReferenceFontSize / fontSize : 1;
    const model::TextStyle s = scaledStyle(style, scale);
    // The width comes back in scaled units and is divided to the real size.
    return model::TextParagraph::widestClusterWidth(text, s,
                                                    s.fontSize.value_or(fontSize * scale)) /
           scale;
}

void ScaledTextLayout::fitToLongestLine() {
    paragraph_.alignWithin(paragraph_.longestLine());
}

void ScaledTextLayout::paint(QPainter& painter, const QPointF& offset) const {
    if (scale_ == 1) {
        paragraph_.paint(painter, offset);
        return;
    }
    painter.save();
    // Moving before scaling keeps the offset in the label's units; the other way round, scale 4
    // would shrink it to a quarter.
    painter.translate(offset);
    painter.scale(1 / scale_, 1 / scale_);
    paragraph_.paint(painter, QPointF(0, 0));
    painter.restore();
}

}  // namespace qm::canvas
