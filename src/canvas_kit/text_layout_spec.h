#pragma once
// The text layout kit: how wide and high an element's text box must be, which text is
// displayed, and the scaled paragraph that is painted. Lengths are the label's units.

#include <QSizeF>
#include <QString>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

#include "canvas_kit/scaled_text_layout.h"
#include "element_model/items/text_params.h"
#include "element_model/items/text_style.h"

namespace qm::canvas {

using model::textHeightPadding;

// The legacy calculation's measurer: the toolkit text painter at a width.
using LegacyMeasure = std::function<QSizeF(const QString& text, double width)>;

// A legacy box is at least this factor times the widest cluster.
struct MinWidthFloorPolicy {
    double factor = 1.02;
};
// No ceiling: the largest width is unlimited.
struct MaxWidthCeilingPolicy {
    double max = std::numeric_limits<double>::infinity();
};
// One character per line below this ratio of the widest cluster.
struct SingleCharWrapPolicy {
    double ratio = 2.0;
};
namespace TextMinWidthConfig {
const MinWidthFloorPolicy& policy();
}
namespace TextMaxWidthConfig {
const MaxWidthCeilingPolicy& policy();
}
namespace TextSingleCharConfig {
const SingleCharWrapPolicy& policy();
}

struct TextBoxWidthLimits {
    double min = 0;
    double max = std::numeric_limits<double>::infinity();
    bool operator==(const TextBoxWidthLimits&) const = default;

    // Infinite stays infinite; any other width is raised to min.
    double resolveLayoutWidth(double width) const;
    QString toString() const;
};

struct ScaledTextDisplay {
    QString display;
    double minWidth = 0;  // the widest cluster
    bool operator==(const ScaledTextDisplay&) const = default;
    QString toString() const;
};

struct TextLayoutSpec {
    QString text;
    model::TextStyle style;
    double fontSize = 5;
    double letterSpacing = 0;
    bool containsEmoji = false;
    bool underline = false;
    std::optional<model::StrutStyle> strutStyle;
    model::TextAlign textAlign = model::TextAlign::left;
    model::TextDirection textDirection = model::TextDirection::ltr;
    bool singleCharPerLine = false;
    double minWidthFactor = TextMinWidthConfig::policy().factor;
    double singleCharRatio = TextSingleCharConfig::policy().ratio;

    QSizeF measure(const QSizeF& bounds, const LegacyMeasure& legacyMeasure, bool scaled) const;
    TextBoxWidthLimits limits() const;
    ScaledTextDisplay prepare(double availableWidth) const;
    double layoutWidth(double availableWidth) const;
    std::shared_ptr<const ScaledTextLayout> layout(double availableWidth) const;
    QString toString() const;
};

struct MeasureTextBoxArgs {
    QSizeF boxSize;
    bool containsEmoji = false;
    LegacyMeasure legacyMeasure;
    bool scaled = true;
    bool singleCharPerLine = false;
    std::optional<model::StrutStyle> strutStyle;
    double fontSize = 5;
    double letterSpacing = 0;
    model::TextStyle style;
    QString text;
    model::TextAlign textAlign = model::TextAlign::left;
    bool underline = false;
};

// The element box of a text: scaled or legacy box, grown by the height padding.
QSizeF measureTextBox(const MeasureTextBoxArgs& a);

double legacyTextLayoutWidth(bool containsEmoji, const model::TextStyle& style, const QString& text,
                             double width, double fontSize, double letterSpacing);

QSizeF scaledMeasureBox(const std::optional<model::StrutStyle>& strut,
                        const model::TextStyle& style, const QString& text, model::TextAlign align,
                        double width, double fontSize, double minWidth);

TextBoxWidthLimits textBoxWidthLimits(const model::TextStyle& style, const QString& text,
                                      double fontSize,
                                      const std::optional<model::StrutStyle>& strut = std::nullopt);

ScaledTextDisplay prepareScaledText(bool singleCharPerLine,
                                    const std::optional<model::StrutStyle>& strut,
                                    const model::TextStyle& style, const QString& text,
                                    double availableWidth, double fontSize);

}  // namespace qm::canvas
