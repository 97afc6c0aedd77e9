#pragma once
// One paragraph laid out at the reference font size of 10 and scaled back to its real size
// when measured and painted, so small label sizes keep the precision of a large layout.

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <memory>
#include <optional>

#include "element_model/fonts/text_paragraph.h"
#include "element_model/items/text_params.h"
#include "element_model/items/text_style.h"

class QPainter;

namespace qm::canvas {

inline constexpr double kReferenceFontSize = 10;

class ScaledTextLayout {
public:
    // A new, uncached layout. The scale is 10 / font size for a positive size, else 1;
    // widths here are real sizes, multiplied by the scale inside.
    static std::shared_ptr<ScaledTextLayout> layout(const std::optional<model::StrutStyle>& strut,
                                                    const model::TextStyle& style,
                                                    const QString& text, model::TextAlign align,
                                                    double fontSize, double maxWidth);

    // The widest grapheme cluster at the real size, measured at the reference size.
    static double widestClusterWidth(const model::TextStyle& style, const QString& text,
                                     double fontSize);

    double scale() const { return scale_; }
    // In scaled units.
    double longestLine() const { return paragraph_.longestLine(); }
    double height() const { return paragraph_.height(); }
    const model::TextParagraph& paragraph() const { return paragraph_; }

    // Narrows the box the lines are aligned in to the longest line. The lines stay as they
    // are: laid out anew at that width, Qt's line breaker would count the overhang of a
    // line's last glyph, which the longest line leaves out, and break before it.
    void fitToLongestLine();

    // Draws at the offset, in a painter whose units are the label's.
    void paint(QPainter& painter, const QPointF& offset) const;

private:
    ScaledTextLayout(model::TextParagraph p) : paragraph_(std::move(p)) {}
    double scale_ = 1;
    model::TextParagraph paragraph_;
};

}  // namespace qm::canvas
