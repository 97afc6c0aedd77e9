#pragma once
// The process-wide text layout caches: laid-out paragraphs and widest-cluster widths, each
// at most 400 entries, least recently used first out. Keys carry the font load generation,
// so a newly registered font family makes every earlier entry unreachable. UI thread only.

#include <QSizeF>
#include <QString>
#include <memory>
#include <optional>

#include "canvas_kit/scaled_text_layout.h"
#include "element_model/items/text_params.h"
#include "element_model/items/text_style.h"

namespace qm::canvas {

class TextScaledHub {
public:
    static constexpr int kCapacity = 400;

    // The widest grapheme cluster of the text at the font size; 0 for an empty text.
    static double widestClusterWidth(const model::TextStyle& style, const QString& text,
                                     double fontSize,
                                     const std::optional<model::StrutStyle>& strut = std::nullopt);
    // The scaled text's minimum width: the widest cluster, or 0 when not positive.
    static double minWidthFloor(const std::optional<model::StrutStyle>& strut,
                                const model::TextStyle& style, const QString& text,
                                double fontSize);
    // One cluster per line when the single-character mode is on and the width is finite and
    // below twice the widest cluster; else the text.
    static QString displayString(const QString& text, bool singleCharPerLine, double availableWidth,
                                 double widest);
    // A shared, cached layout; a paragraph narrower than a finite width is laid out again at
    // its longest line so alignment works within the text's own width.
    static std::shared_ptr<const ScaledTextLayout> layout(
        const std::optional<model::StrutStyle>& strut, const model::TextStyle& style,
        const QString& text, double fontSize, double maxWidth,
        model::TextAlign align = model::TextAlign::left);
    // The real (unscaled) size: longest line and height over the scale.
    static QSizeF sizeOf(const ScaledTextLayout& layout);

    static std::size_t layoutCacheSize();
    static std::size_t widestCacheSize();
};

}  // namespace qm::canvas
