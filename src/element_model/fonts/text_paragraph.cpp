#include "element_model/fonts/text_paragraph.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <limits>

#include "element_model/fonts/font_registry.h"
#include "element_model/fonts/text_locale_fallback.h"

Q_GUI_EXPORT int qt_defaultDpiY();

namespace qm::model {

namespace {

// QTextLayout keeps widths in 26.6 fixed point; a wider line than this is "unlimited".
constexpr double kUnlimitedPixels = 8.0e6;
constexpr double kMinFontPixels = 0.1;
// On the layout device: a font of this many points is one pixel large.
constexpr int kLayoutDpi = 384;
constexpr double kPointsPerPixel = 72.0 / kLayoutDpi;

// Qt multiplies absolute letter spacing by the whole part of the layout device's dpi over
// the screen's (qt_defaultDpiY) before it shapes; the spacing given is divided by it here.
double letterSpacingFactor() {
    const int screenDpi = qt_defaultDpiY();
    return screenDpi > 0 ? std::max(1, kLayoutDpi / screenDpi) : 1;
}

double toPixels(double units) {
    return units * kLayoutPixelsPerUnit;
}

double toUnits(double pixels) {
    return pixels / kLayoutPixelsPerUnit;
}

QFont::Weight qtWeight(FontWeight w) {
    return static_cast<QFont::Weight>(static_cast<int>(w));
}

struct LineMetrics {
    double ascent = 0;
    double descent = 0;
};

// Ascent and descent of a strut, leading split half above and half below.
LineMetrics strutMetrics(const StrutStyle& strut, const TextStyle& style, double fontSize) {
    TextStyle s;
    s.fontFamily = strut.fontFamily ? strut.fontFamily : style.fontFamily;
    s.fontWeight = strut.fontWeight;
    s.fontStyle = strut.fontStyle;
    const double size = strut.fontSize.value_or(fontSize);
    const QFontMetricsF fm(layoutFont(s, size), layoutDevice());
    LineMetrics m{fm.ascent(), fm.descent()};
    const double sizePx = std::max(toPixels(size), 0.0);
    if (strut.height && *strut.height > 0 && m.ascent + m.descent > 0) {
        const double total = *strut.height * sizePx;
        const double a = total * m.ascent / (m.ascent + m.descent);
        m = {a, total - a};
    }
    const double leading = std::max(strut.leading.value_or(0), 0.0) * sizePx;
    m.ascent += leading / 2;
    m.descent += leading / 2;
    return m;
}

// Whether the text holds right-to-left characters.
bool hasRightToLeft(const QString& text) {
    for (const char32_t c : text.toUcs4()) {
        switch (QChar::direction(c)) {
            case QChar::DirR:
            case QChar::DirAL:
            case QChar::DirAN:
            case QChar::DirRLE:
            case QChar::DirRLO:
            case QChar::DirRLI:
                return true;
            default:
                break;
        }
    }
    return false;
}

// The horizontal extent, in pixels, of the characters [from, from + length) of a line's
// layout: the smallest left and largest right edge of their own glyph boxes. Where
// left-to-right and right-to-left text meet, the cursor positions of a range's two ends lie
// on either side of a whole run, so they cannot give it; in text of one direction they can,
// at a fraction of the cost. Characters without glyphs (a tab) take the distance between
// those positions, which is theirs.
std::pair<double, double> extent(const QTextLine& line, int from, int length,
                                 bool rightToLeftText) {
    if (!rightToLeftText) {
        const double x1 = line.cursorToX(from);
        const double x2 = line.cursorToX(from + length);
        return {std::min(x1, x2), std::max(x1, x2)};
    }
    double left = std::numeric_limits<double>::infinity();
    double right = -left;
    for (const QGlyphRun& run : line.glyphRuns(from, length)) {
        const QRectF box = run.boundingRect();
        left = std::min(left, box.left());
        right = std::max(right, box.right());
    }
    if (left <= right) return {left, right};
    const double x1 = line.cursorToX(from);
    const double x2 = line.cursorToX(from + length);
    return {std::min(x1, x2), std::max(x1, x2)};
}

// A word at a line's start longer than this is broken anywhere first.
constexpr int kLongWord = 256;

// Where a word of the text may end for Qt's line breaker, at the latest: before a space,
// at a line break opportunity and at the end. Empty for a text too short to hold a long word.
std::vector<int> wordEnds(const QString& text) {
    std::vector<int> ends;
    const int n = int(text.size());
    if (n <= kLongWord) return ends;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    qsizetype next = finder.toNextBoundary();
    for (int i = 1; i <= n; ++i) {
        while (next != -1 && next < i) next = finder.toNextBoundary();
        if (i == n || next == i || text[i].isSpace()) ends.push_back(i);
    }
    return ends;
}

}  // namespace

struct TextParagraph::Block {
    int start = 0;  // offset of the block in the text
    int length = 0;
    bool rightToLeftText = false;  // right-to-left letters or a right-to-left line
    QTextLayout layout;
};

QPaintDevice* layoutDevice() {
    static QImage* device = [] {
        auto* img = new QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
        // 15118 dots per metre is 384 dpi once Qt rounds it.
        img->setDotsPerMeterX(15118);
        img->setDotsPerMeterY(15118);
        return img;
    }();
    return device;
}

QFont layoutFont(const TextStyle& style, double fontSize) {
    QFont f;
    const QStringList cjk = style.locale ? cjkFallbackFamilies(*style.locale) : QStringList();
    if (style.fontFamily && !style.fontFamily->isEmpty()) {
        f.setFamilies(QStringList{FontRegistry::resolve(*style.fontFamily)} + cjk);
    } else if (!cjk.isEmpty()) {
        // Text in the default font is drawn in the language's CJK family, Latin included:
        // Qt 6.4 does not keep a per-font order of fallback faces for Han text.
        f.setFamilies(cjk);
    }
    f.setPointSizeF(std::max(toPixels(fontSize), kMinFontPixels) * kPointsPerPixel);
    f.setWeight(qtWeight(style.fontWeight.value_or(FontWeight::w400)));
    f.setItalic(style.fontStyle == FontStyle::italic);
    if (style.letterSpacing && *style.letterSpacing != 0) {
        f.setLetterSpacing(QFont::AbsoluteSpacing,
                           toPixels(*style.letterSpacing) / letterSpacingFactor());
    }
    if (style.wordSpacing && *style.wordSpacing != 0) {
        f.setWordSpacing(toPixels(*style.wordSpacing));
    }
    const TextDecoration deco = style.decoration.value_or(TextDecoration::none);
    f.setUnderline(deco == TextDecoration::underline || deco == TextDecoration::underlineAndOther);
    f.setOverline(deco == TextDecoration::overline);
    f.setStrikeOut(deco == TextDecoration::lineThrough);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(true);
    return f;
}

TextParagraph::TextParagraph() = default;
TextParagraph::TextParagraph(TextParagraph&&) noexcept = default;
TextParagraph& TextParagraph::operator=(TextParagraph&&) noexcept = default;
TextParagraph::~TextParagraph() = default;

TextParagraph TextParagraph::layout(const QString& text, const TextStyle& style, double fontSize,
                                    const std::optional<StrutStyle>& strut, TextAlign align,
                                    double maxWidth) {
    TextParagraph p;
    p.text_ = text;
    p.align_ = align;
    p.font_ = layoutFont(style, fontSize);
    if (style.color) p.color_ = QColor::fromRgba(style.color->argb);
    const QFont font(p.font_, layoutDevice());

    // Lines are placed by placeLines(); Qt draws each from its own left edge.
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setUseDesignMetrics(true);

    const double widthPx =
        std::isfinite(maxWidth) ? std::max(toPixels(maxWidth), 0.0) : kUnlimitedPixels;
    const QFontMetricsF fm(font, layoutDevice());
    const double sizePx = std::max(toPixels(fontSize), 0.0);
    const bool styleHeight = style.height && *style.height > 0;
    const bool hasStrut = strut.has_value();
    const LineMetrics strutM = hasStrut ? strutMetrics(*strut, style, fontSize) : LineMetrics{};
    const bool force = strut && strut->forceStrutHeight.value_or(false);

    QTextOption anywhere = option;
    anywhere.setWrapMode(QTextOption::WrapAnywhere);

    // Each paragraph runs in the direction of its first strong character, as typed. A line
    // separator starts a line within its paragraph, as in the text box.
    const int n = int(text.size());
    auto paragraphDirection = [&](int from) {
        int to = from;
        while (to < n && (!isLineBreak(text[to]) || text[to] == QChar::LineSeparator)) ++to;
        return QStringView(text).mid(from, to - from).isRightToLeft() ? Qt::RightToLeft
                                                                      : Qt::LeftToRight;
    };

    // Blocks end at line breaks; each is laid out as it is made, until the line limit.
    double top = 0;
    double longest = 0;
    int start = 0;
    Qt::LayoutDirection direction = paragraphDirection(0);
    for (int i = 0; i <= n && int(p.lines_.size()) < kMaxLines; ++i) {
        const bool end = i == n;
        const int breakLength = end ? 0 : lineBreakLength(text, i);
        if (!end && breakLength == 0) continue;
        auto block = std::make_unique<Block>();
        block->start = start;
        block->length = i - start;
        block->layout.setText(text.mid(start, i - start));
        // Text on a right-to-left line is measured by its glyphs even when it holds no
        // right-to-left letter: the cursor's places at a Latin run's two ends lie together
        // there.
        block->rightToLeftText =
            direction == Qt::RightToLeft || hasRightToLeft(block->layout.text());
        option.setTextDirection(direction);
        anywhere.setTextDirection(direction);
        block->layout.setFont(font);
        block->layout.setTextOption(option);
        block->layout.setCacheEnabled(true);
        const int b = int(p.blocks_.size());
        p.blocks_.push_back(std::move(block));
        if (!end) {
            const bool newParagraph = text[i] != QChar::LineSeparator;
            i += breakLength - 1;
            start = i + 1;
            if (newParagraph) direction = paragraphDirection(start);
        }

        QTextLayout& tl = p.blocks_[b]->layout;
        const std::vector<int> ends = wordEnds(tl.text());
        tl.beginLayout();
        while (int(p.lines_.size()) < kMaxLines) {
            QTextLine line = tl.createLine();
            if (!line.isValid()) break;
            // Qt looks for the end of the line's first word before it breaks the word
            // anywhere, so every line of a long word would cost the rest of it. Broken
            // anywhere first, the line stands when it ends inside that word: Qt would have
            // broken it just there.
            bool laid = false;
            if (!ends.empty()) {
                const int from = line.textStart();
                const int wordEnd = *std::upper_bound(ends.begin(), ends.end(), from);
                if (wordEnd - from > kLongWord) {
                    tl.setTextOption(anywhere);
                    line.setLineWidth(widthPx);
                    tl.setTextOption(option);
                    laid = line.textStart() + line.textLength() < wordEnd;
                }
            }
            if (!laid) line.setLineWidth(widthPx);
            LineMetrics m{line.ascent() + line.leading() / 2, line.descent() + line.leading() / 2};
            if (styleHeight && fm.ascent() + fm.descent() > 0) {
                const double total = *style.height * sizePx;
                const double a = total * fm.ascent() / (fm.ascent() + fm.descent());
                m = {a, total - a};
            }
            if (hasStrut) {
                m = force ? strutM
                          : LineMetrics{std::max(m.ascent, strutM.ascent),
                                        std::max(m.descent, strutM.descent)};
            }
            Line l;
            l.block = b;
            l.index = line.lineNumber();
            l.top = top;
            l.ascent = m.ascent;
            l.height = m.ascent + m.descent;
            l.width = line.horizontalAdvance();  // advances only, no overhang of the last glyph
            top += l.height;
            longest = std::max(longest, l.width);
            p.lines_.push_back(l);
        }
        tl.endLayout();
    }
    p.longestLine_ = toUnits(longest);
    p.height_ = toUnits(top);
    p.alignWidth_ = std::isfinite(maxWidth) ? std::max(maxWidth, 0.0) : p.longestLine_;
    p.placeLines();
    return p;
}

void TextParagraph::alignWithin(double width) {
    alignWidth_ = width;
    placeLines();
}

void TextParagraph::placeLines() {
    const double boxPx = toPixels(alignWidth_);
    for (const Line& l : lines_) {
        QTextLine line = blocks_[l.block]->layout.lineAt(l.index);
        double x = 0;
        if (align_ == TextAlign::center)
            x = (boxPx - l.width) / 2;
        else if (align_ == TextAlign::right || align_ == TextAlign::end)
            x = boxPx - l.width;
        // Qt puts the baseline at the line's top plus its own ascent.
        line.setPosition(QPointF(x, l.top + l.ascent - line.ascent()));
    }
}

QList<QRectF> TextParagraph::boxesForRange(int start, int end) const {
    QList<QRectF> boxes;
    for (const Line& l : lines_) {
        const Block& b = *blocks_[l.block];
        const QTextLine line = b.layout.lineAt(l.index);
        const int ls = b.start + line.textStart();
        const int le = ls + line.textLength();
        const int s = std::max(start, ls);
        const int e = std::min(end, le);
        if (s >= e) continue;
        const auto [left, right] = extent(line, s - b.start, e - s, b.rightToLeftText);
        boxes << QRectF(toUnits(left), toUnits(l.top), toUnits(right - left), toUnits(l.height));
    }
    return boxes;
}

double TextParagraph::widestClusterWidth(const QString& text, const TextStyle& style,
                                         double fontSize) {
    constexpr int kRun = 48;
    const QFont font(layoutFont(style, fontSize), layoutDevice());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setAlignment(Qt::AlignLeft);
    option.setTextDirection(Qt::LeftToRight);
    option.setUseDesignMetrics(true);

    double widest = 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    std::vector<int> bounds{0};
    for (qsizetype to = finder.toNextBoundary(); to != -1; to = finder.toNextBoundary()) {
        bounds.push_back(int(to));
    }
    const int clusters = int(bounds.size()) - 1;
    auto isBreak = [&](int c) { return isLineBreak(text[bounds[c]]); };
    for (int c0 = 0; c0 < clusters; c0 += kRun) {
        const int c1 = std::min(c0 + kRun, clusters);
        bool anyGlyphs = false;
        for (int c = c0; c < c1 && !anyGlyphs; ++c) anyGlyphs = !isBreak(c);
        if (!anyGlyphs) continue;  // a run of line breaks only: nothing to measure
        // One neighbour each side for context, never across a line break.
        const int from = c0 > 0 && !isBreak(c0 - 1) ? c0 - 1 : c0;
        const int to = c1 < clusters && !isBreak(c1) ? c1 + 1 : c1;
        QTextLayout tl(text.mid(bounds[from], bounds[to] - bounds[from]), font);
        tl.setTextOption(option);
        tl.beginLayout();
        QTextLine line = tl.createLine();
        if (line.isValid()) line.setLineWidth(kUnlimitedPixels);
        tl.endLayout();
        if (!line.isValid()) continue;
        const bool rightToLeftText = hasRightToLeft(tl.text());
        const int base = bounds[from];
        for (int c = c0; c < c1; ++c) {
            if (isBreak(c)) continue;
            const auto [left, right] =
                extent(line, bounds[c] - base, bounds[c + 1] - bounds[c], rightToLeftText);
            widest = std::max(widest, right - left);
        }
    }
    return toUnits(widest);
}

QRectF TextParagraph::inkBounds() const {
    QRectF ink;
    for (const Line& l : lines_) {
        const QTextLine line = blocks_[l.block]->layout.lineAt(l.index);
        for (const QGlyphRun& run : line.glyphRuns()) {
            const QRawFont font = run.rawFont();
            const QList<quint32> glyphs = run.glyphIndexes();
            const QList<QPointF> at = run.positions();
            for (qsizetype i = 0; i < glyphs.size() && i < at.size(); ++i) {
                const QRectF g = font.boundingRect(glyphs[i]).translated(at[i]);
                if (!g.isEmpty()) ink = ink.united(g);
            }
        }
    }
    return QRectF(toUnits(ink.left()), toUnits(ink.top()), toUnits(ink.width()),
                  toUnits(ink.height()));
}

void TextParagraph::paint(QPainter& painter, const QPointF& offset) const {
    painter.save();
    painter.translate(offset);
    painter.scale(1 / kLayoutPixelsPerUnit, 1 / kLayoutPixelsPerUnit);
    if (color_) painter.setPen(*color_);
    for (const auto& b : blocks_) b->layout.draw(&painter, QPointF(0, 0));
    painter.restore();
}

}  // namespace qm::model
