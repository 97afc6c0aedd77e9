#pragma once
// The process-wide text layout caches: laid-out paragraphs and widest-cluster widths, least
// recently used first out once what they hold weighs more than their budget. Keys carry the
// font load generation, so a newly registered font family makes every earlier entry
// unreachable. The window's thread keeps a label's worth of thousands of texts; a worker,
// which paints print pages one after another, keeps a small budget of its own.

#include <QSizeF>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "canvas_kit/scaled_text_layout.h"
#include "element_model/items/text_params.h"
#include "element_model/items/text_style.h"

namespace qm::canvas {

class TextScaledHub {
public:
    // What the entries of each cache may weigh together, in estimated bytes. Thousands of
    // texts of a label fit, however many there are of them; a paint draws every text of its
    // label from the cache, so a count that a label could pass would lay them all out again
    // on every repaint.
    static constexpr std::size_t kLayoutBudget = std::size_t(64) << 20;
    static constexpr std::size_t kWidestBudget = std::size_t(8) << 20;
    // A worker paints the pages of a job: texts made from a spreadsheet row or a serial number
    // are painted once and never again, so what it keeps is bounded to the few hundred texts a
    // label repeats on every page, not the job's every row.
    static constexpr std::size_t kWorkerLayoutBudget = std::size_t(2) << 20;
    static constexpr std::size_t kWorkerWidestBudget = std::size_t(256) << 10;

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

    // The calling thread's caches: their entries and what those weigh.
    static std::size_t layoutCacheSize();
    static std::size_t widestCacheSize();
    static std::size_t layoutCacheWeight();
    static std::size_t widestCacheWeight();
    // The budget of the calling thread's layouts.
    static std::size_t layoutBudget();
    // What the layouts and widths of every thread weigh together, threads gone excluded.
    static std::size_t allThreadsWeight();
    // The threads that have a layout cache now.
    static int threadsWithLayoutCaches();
    // Paragraphs laid out and widest clusters measured since the start (cache misses).
    static std::uint64_t layoutsMade();
    static std::uint64_t widestMeasured();
};

}  // namespace qm::canvas
