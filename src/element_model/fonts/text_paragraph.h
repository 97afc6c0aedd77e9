#pragma once
// One paragraph of label text laid out the way it prints. Qt shapes and breaks the lines;
// line heights, strut, leading and alignment are placed here, because Qt has no forced strut.
//
// Units: a font size is the em size in the label's units (millimetres at zoom 1), and every
// length this class takes or gives is in those units. Inside, text is laid out in layout
// pixels, kLayoutPixelsPerUnit per unit, on a 384 dpi device with font sizes set so that a
// font's pixel size is the size asked for, without hinting and with design metrics, so widths
// scale linearly with the size. The painters draw with the same convention (paint() scales
// the painter back to units).

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "element_model/items/text_params.h"
#include "element_model/items/text_style.h"

class QPainter;
class QPaintDevice;
class QTextLayout;

namespace qm::model {

inline constexpr double kLayoutPixelsPerUnit = 10.0;

// The device every text layout and font metric is taken on: 384 dpi. Qt 6.4 scales absolute
// letter spacing by the device's dpi over the screen's in whole numbers, which drops it on a
// device of fewer dots than the screen.
QPaintDevice* layoutDevice();

// The font of a style at a size in units: the document's family mapped through the font
// registry, weight, slant, spacing and decoration, no hinting.
QFont layoutFont(const TextStyle& style, double fontSize);

// Where the text box shows a new line, every drawing of the text starts one: at a line feed,
// a carriage return, a line or paragraph separator, and U+FDD0/U+FDD1, which the box's
// document takes for block ends. Vertical tab, form feed and next line stay on their line
// there, and so here.
inline bool isLineBreak(QChar c) {
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == 0x2028 || u == 0x2029 || u == 0xFDD0 || u == 0xFDD1;
}
// The length of the break at i: 2 for CR LF, which is one break; 0 when no line ends there.
inline int lineBreakLength(QStringView text, qsizetype i) {
    if (!isLineBreak(text[i])) return 0;
    return text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n' ? 2 : 1;
}

class TextParagraph {
public:
    // Lines past this many are not laid out: no label shows them, and a text of millions of
    // lines would otherwise cost memory by the line.
    static constexpr int kMaxLines = 4096;

    // Lays the text out with lines no wider than maxWidth (infinite: no wrapping), in time
    // linear in its length; a word wider than a line is broken where the line ends. Line
    // breaks (lineBreakLength) end lines; the first kMaxLines lines are kept. The style's
    // height, when above 0, sets each line's height as a factor of the font size; a strut
    // sets or raises it.
    static TextParagraph layout(const QString& text, const TextStyle& style, double fontSize,
                                const std::optional<StrutStyle>& strut, TextAlign align,
                                double maxWidth);

    TextParagraph(TextParagraph&&) noexcept;
    TextParagraph& operator=(TextParagraph&&) noexcept;
    ~TextParagraph();

    double longestLine() const { return longestLine_; }
    double height() const { return height_; }
    int lineCount() const { return int(lines_.size()); }
    // The width lines are aligned in; set again by alignWithin().
    double alignWidth() const { return alignWidth_; }
    // Places the lines again for alignment inside a box of the given width.
    void alignWithin(double width);

    // The boxes of the characters [start, end) of the text, one per line they cover, from
    // their glyphs' smallest left to largest right edge; none for line breaks.
    QList<QRectF> boxesForRange(int start, int end) const;

    // The width of the widest grapheme cluster of the text in the style: the horizontal
    // extent of its glyph boxes, line breaks skipped. Clusters are measured in runs of a few dozen
    // with a neighbour on each side for shaping context, which keeps long texts linear.
    static double widestClusterWidth(const QString& text, const TextStyle& style, double fontSize);

    // The box of the glyphs' outlines as placed, in units from the paragraph's top left;
    // empty when nothing is drawn. Unlike the line boxes it follows the fonts that actually
    // drew each glyph, fallbacks included.
    QRectF inkBounds() const;

    // Draws on a painter whose units are the label's.
    void paint(QPainter& painter, const QPointF& offset) const;

private:
    TextParagraph();
    struct Block;
    struct Line {
        int block = 0;
        int index = 0;      // line of the block's layout
        double top = 0;     // pixels
        double ascent = 0;  // pixels above the baseline, leading included
        double height = 0;  // pixels
        double width = 0;   // pixels of text
    };
    void placeLines();

    QString text_;
    QFont font_;
    std::vector<std::unique_ptr<Block>> blocks_;
    std::vector<Line> lines_;
    TextAlign align_ = TextAlign::left;
    std::optional<QColor> color_;
    double longestLine_ = 0;
    double height_ = 0;
    double alignWidth_ = 0;
};

}  // namespace qm::model
