// The text layout kit: widest clusters, display text, box measuring, padding, caches.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>

#include "canvas_kit/page_renderer.h"
#include "canvas_kit/scaled_text_layout.h"
#include "canvas_kit/text_layout_spec.h"
#include "canvas_kit/text_scaled_hub.h"
#include "element_model/fonts/font_registry.h"
#include "painter_fixtures.h"
#include "support/font_peers.h"
#include "support/gui_app.h"

using namespace qm::canvas;
using qm::model::FontLoadGeneration;
using qm::model::FontRegistry;
using qm::model::StrutStyle;
using qm::model::TextAlign;
using qm::model::TextStyle;

namespace {

// The comma operator calls guiApp() for its effect while the file's statics are initialised,
// before a test body runs; its result is dropped and true is stored.
const bool kGuiForTextLayoutKitTest = (qm::test::guiApp(), true);
constexpr double kTextLayoutKitInf = std::numeric_limits<double>::infinity();

// The static local registers the face on the first call, and later calls just build the style. The
// expectation runs on each call, so a failed registration shows up in the tests that use the
// style, not merely in the first one.
TextStyle textLayoutKitKitStyle() {
    static const bool registered = FontRegistry::registerFont(
        QStringLiteral("KitSans"), qm::test::readFontFile(QStringLiteral("DejaVuSans.ttf")));
    EXPECT_TRUE(registered);
    TextStyle s;
    s.fontFamily = QStringLiteral("KitSans");
    return s;
}

// Expected width that does not come from the kit: the advance per em reported by hb-shape times
// the font size, so 0.6 em at size 5 gives 3. If the tool gives no result the test fails here and
// the width counts as 0.
double textLayoutKitHbWidth(const QString& text, double fontSize) {
    const auto perEm =
        qm::test::hbShapeAdvancePerEm(qm::test::dejaVuPath(QStringLiteral("DejaVuSans.ttf")), text);
    EXPECT_TRUE(perEm) << "hb-shape is missing (libharfbuzz-bin)";
    return perEm.value_or(0) * fontSize;
}

// Measures through the scaled path. The box height goes in as 0 because the result's height comes
// from the layout; an infinite width asks for the text's natural width.
QSizeF textLayoutKitScaledBox(const QString& text, double width, double fontSize = 5,
                              TextAlign align = TextAlign::left) {
    return measureTextBox({.boxSize = QSizeF(width, 0),
                           .scaled = true,
                           .fontSize = fontSize,
                           .style = textLayoutKitKitStyle(),
                           .text = text,
                           .textAlign = align});
}

}  // namespace

TEST(TextScaledHub, WidestClusterAgreesWithHarfBuzz) {
    const TextStyle s = textLayoutKitKitStyle();
    // Kerned in context, as HarfBuzz shapes it.
    const auto advances = qm::test::hbShapeGlyphAdvancesPerEm(
        qm::test::dejaVuPath(QStringLiteral("DejaVuSans.ttf")), QStringLiteral("iWi"));
    // The assertion guards advances[1], the W between the two letters i, which is read next.
    ASSERT_EQ(advances.size(), 3u);
    EXPECT_NEAR(TextScaledHub::widestClusterWidth(s, QStringLiteral("iWi"), 5), advances[1] * 5,
                0.01);
    // A base letter and its combining accent are one cluster.
    EXPECT_NEAR(TextScaledHub::widestClusterWidth(s, QStringLiteral("e\u0301i"), 5),
                textLayoutKitHbWidth(QStringLiteral("e"), 5), 0.01);
    // Line breaks have no box; clusters on other lines count.
    EXPECT_NEAR(TextScaledHub::widestClusterWidth(s, QStringLiteral("i\r\nm"), 8),
                textLayoutKitHbWidth(QStringLiteral("m"), 8), 0.01);
    // Taken just before the empty query, so the comparison after it shows that no entry was added.
    const std::size_t cached = TextScaledHub::widestCacheSize();
    EXPECT_EQ(TextScaledHub::widestClusterWidth(s, QString(), 5), 0);
    EXPECT_EQ(TextScaledHub::widestCacheSize(), cached);  // an empty text is not cached
    EXPECT_EQ(TextScaledHub::minWidthFloor(std::nullopt, s, QString(), 5), 0);
    EXPECT_EQ(textBoxWidthLimits(s, QStringLiteral("iWi"), 5),
              (TextBoxWidthLimits{TextScaledHub::widestClusterWidth(s, QStringLiteral("iWi"), 5),
                                  kTextLayoutKitInf}));
}

// Single-character mode puts one cluster on a line when the box is narrower than twice the font
// size. All the table's cases use size 5, so the threshold is 10.
TEST(TextScaledHub, DisplayStringInSingleCharacterMode) {
    struct Case {
        const char16_t* text;
        bool on;
        double width;
        const char16_t* expected;
    };
    // A NaN width must leave the text whole, just as an infinite one does.
    const double nan = std::nan("");
    // The first two cases sit on either side of the threshold: 9.9 splits the text, while exactly
    // 10 does not. CR LF counts as one break, an accent stays with its base letter, and breaks
    // already in the text are neither doubled nor lost. A vertical tab is no break: it gets a line
    // of its own like a letter.
    const Case cases[] = {
        {u"abc", true, 9.9, u"a\nb\nc"},
        {u"abc", true, 10, u"abc"},
        {u"abc", false, 1, u"abc"},
        {u"abc", true, kTextLayoutKitInf, u"abc"},
        {u"abc", true, nan, u"abc"},
        {u"", true, 1, u""},
        {u"ab\nc", true, 1, u"a\nb\nc"},
        {u"ab\r\nc\rd", true, 1, u"a\nb\nc\nd"},
        {u"e\u0301f", true, 1, u"e\u0301\nf"},
        {u"a\n\nb\n", true, 1, u"a\n\nb\n"},
        // Every break the text box shows stays one break.
        {u"ab\u2029c\u2028d", true, 1, u"a\nb\nc\nd"},
        {u"a\uFDD0b\uFDD1\u2029c", true, 1, u"a\nb\n\nc"},
        {u"a\u000Bb", true, 1, u"a\n\u000B\nb"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextScaledHub::displayString(QString::fromUtf16(c.text), c.on, c.width, 5),
                  QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.text).toStdString() << " " << c.width;
    }
    // The same split through the function that also returns the minimum width: 0.1 is far below 2
    // * 5, so both letters get their own line.
    const ScaledTextDisplay d = prepareScaledText(true, std::nullopt, textLayoutKitKitStyle(),
                                                  QStringLiteral("ab"), 0.1, 5);
    EXPECT_EQ(d.display, QStringLiteral("a\nb"));
    EXPECT_GT(d.minWidth, 0);
}

// Checks the scaled path of measureTextBox against the hub's bare layout of the same text, so that
// what remains of the height is the padding alone.
TEST(MeasureTextBox, ScaledBoxesAndPadding) {
    const QString text = QStringLiteral("Hello label");
    const QSizeF natural = textLayoutKitScaledBox(text, kTextLayoutKitInf);
    EXPECT_NEAR(natural.width(), textLayoutKitHbWidth(text, 5), 0.02);
    const QSizeF layoutSize = TextScaledHub::sizeOf(
        *TextScaledHub::layout(std::nullopt, textLayoutKitKitStyle(), text, 5, kTextLayoutKitInf));
    EXPECT_DOUBLE_EQ(natural.height(), layoutSize.height() + 0.5);  // scaled padding: size / 10

    // A finite box keeps its width and takes the laid-out height.
    const QSizeF wide = textLayoutKitScaledBox(text, 100);
    EXPECT_DOUBLE_EQ(wide.width(), 100);
    EXPECT_DOUBLE_EQ(wide.height(), natural.height());
    // At 0.7 of its natural width the text no longer fits on one line, but either word does, so it
    // breaks at its single space. The text height doubles while the padding of 0.5 is added once,
    // which is why it is taken off before comparing.
    const QSizeF wrapped = textLayoutKitScaledBox(text, natural.width() * 0.7);
    EXPECT_NEAR(wrapped.height() - 0.5, 2 * layoutSize.height(), 1e-9);
    // A box narrower than the widest character is raised to it.
    const double widest = TextScaledHub::widestClusterWidth(textLayoutKitKitStyle(), text, 5);
    EXPECT_DOUBLE_EQ(textLayoutKitScaledBox(text, 0.01).width(), widest);
    // Emoji grow the padding.
    const QSizeF emoji = measureTextBox({.boxSize = QSizeF(kTextLayoutKitInf, 0),
                                         .containsEmoji = true,
                                         .scaled = true,
                                         .fontSize = 5,
                                         .style = textLayoutKitKitStyle(),
                                         .text = text,
                                         .underline = true});
    // With emoji and underline both set, the padding is 0.5 + 1 + 5 / 1.5, about 4.83 instead of
    // 0.5.
    EXPECT_NEAR(emoji.height(), layoutSize.height() + 0.5 + 1 + 5 / 1.5, 1e-9);
}

// Text is laid out at one reference size and the result scaled to the font size asked for.
// Measures at different sizes are therefore exactly proportional, with no drift from hinting or
// rounding at each size.
TEST(MeasureTextBox, LaysOutAtTheReferenceSize) {
    const QString text = QStringLiteral("Scale 123");
    const QSizeF small = textLayoutKitScaledBox(text, kTextLayoutKitInf, 2.5);
    const QSizeF large = textLayoutKitScaledBox(text, kTextLayoutKitInf, 25);
    EXPECT_NEAR(large.width(), small.width() * 10, 1e-9);
    // The padding of a tenth of the size comes off first: 25 / 10 = 2.5 for the large text and 2.5
    // / 10 = 0.25 for the small one. The remaining text heights differ by the factor 10.
    EXPECT_NEAR(large.height() - 2.5, (small.height() - 0.25) * 10, 1e-9);
    // The scale leads from the asked size to the reference size: 10 / 2.5 = 4.
    EXPECT_DOUBLE_EQ(ScaledTextLayout::layout(std::nullopt, textLayoutKitKitStyle(), text,
                                              TextAlign::left, 2.5, kTextLayoutKitInf)
                         ->scale(),
                     4);
    // A zero or negative size gives no usable ratio to the reference size, so the scale falls back
    // to 1 instead of becoming infinite or negative.
    for (double size : {0.0, -3.0}) {
        const auto l = ScaledTextLayout::layout(std::nullopt, textLayoutKitKitStyle(), text,
                                                TextAlign::left, size, kTextLayoutKitInf);
        EXPECT_EQ(l->scale(), 1);
    }
}

// The legacy path adds a margin of 2 % to the widest cluster and leaves the measuring itself to a
// callback supplied by the caller.
TEST(MeasureTextBox, LegacyWidthAndMeasurer) {
    const TextStyle s = textLayoutKitKitStyle();
    // An empty text has no cluster to measure, so the font size takes its place: 5 + 1 + 0.5 = 6.5
    // here and 4 + 1 = 5 in the next case.
    EXPECT_DOUBLE_EQ(legacyTextLayoutWidth(false, s, QString(), 1, 5, 0.5), 5 + 1 + 0.5);
    EXPECT_DOUBLE_EQ(legacyTextLayoutWidth(true, s, QString(), 1, 4, 0), 4 + 1);
    EXPECT_EQ(legacyTextLayoutWidth(false, s, QStringLiteral("abc"), kTextLayoutKitInf, 5, 0),
              kTextLayoutKitInf);
    const double widest = TextScaledHub::widestClusterWidth(s, QStringLiteral("Wide"), 5);
    // A width of 0.5 is below the floor and is raised to the widest cluster times 1.02; 50 is
    // above it and comes back unchanged, without the factor.
    EXPECT_DOUBLE_EQ(legacyTextLayoutWidth(false, s, QStringLiteral("Wide"), 0.5, 5, 0),
                     widest * 1.02);
    EXPECT_DOUBLE_EQ(legacyTextLayoutWidth(false, s, QStringLiteral("Wide"), 50, 5, 0), 50);

    QString seenText;
    // Starts at a value no real width has, so a callback that never ran cannot pass the check
    // below.
    double seenWidth = -1;
    // With scaled off, the size comes from the callback. It returns the width it was given and a
    // fixed height of 3, which makes both the width passed in and the padding added afterwards
    // visible.
    const QSizeF box = measureTextBox({.boxSize = QSizeF(0.5, 9),
                                       .legacyMeasure =
                                           [&](const QString& t, double w) {
                                               seenText = t;
                                               seenWidth = w;
                                               return QSizeF(w, 3);
                                           },
                                       .scaled = false,
                                       .fontSize = 3.5,
                                       .style = s,
                                       .text = QStringLiteral("Wide")});
    EXPECT_EQ(seenText, QStringLiteral("Wide"));
    EXPECT_DOUBLE_EQ(seenWidth,
                     TextScaledHub::widestClusterWidth(s, QStringLiteral("Wide"), 3.5) * 1.02);
    // The height is the callback's 3 plus padding; the 9 given as the box's height has no part in
    // it.
    EXPECT_DOUBLE_EQ(box.height(), 3 + 0.7);  // legacy padding of 3.5
}

TEST(MeasureTextBox, LimitsAndTextForms) {
    // Only the lower limit binds here: 3 is raised to 5, while 7 and infinity pass through.
    const TextBoxWidthLimits limits{5, kTextLayoutKitInf};
    EXPECT_EQ(limits.resolveLayoutWidth(kTextLayoutKitInf), kTextLayoutKitInf);
    EXPECT_EQ(limits.resolveLayoutWidth(3), 5);
    EXPECT_EQ(limits.resolveLayoutWidth(7), 7);
    EXPECT_EQ(limits.toString(), QStringLiteral("TextBoxWidthLimits(min: 5, max: inf)"));
    TextLayoutSpec layoutSpec;
    layoutSpec.text = QStringLiteral("a\nb");
    layoutSpec.fontSize = 5.5;
    layoutSpec.singleCharPerLine = true;
    // The text form writes a line break as a backslash and an n, so a spec with several lines of
    // text still prints on one line.
    EXPECT_EQ(
        layoutSpec.toString(),
        QStringLiteral("TextLayoutSpec(text: a\\nb, fontSize: 5.5, singleCharPerLine: true)"));
    // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
    // comma inside them would split the macro's arguments.
    EXPECT_EQ((ScaledTextDisplay{QStringLiteral("x\ny"), 2.5}).toString(),
              QStringLiteral("ScaledTextDisplay(minWidth: 2.5, display: x\\ny)"));
    // These defaults are the numbers other tests in this file count on: the 2 % margin of the
    // legacy width, and the ratio that puts the single-character threshold at 10 for size 5.
    EXPECT_DOUBLE_EQ(layoutSpec.minWidthFactor, 1.02);
    EXPECT_DOUBLE_EQ(layoutSpec.singleCharRatio, 2.0);
}

// The layout is given 200 to work with, yet its reported size and its alignment width must shrink
// to the text. Were the text centred in the full 200, its first box would start far from the left
// edge.
TEST(TextScaledHub, CenteredTextIsAsWideAsItsLongestLine) {
    const QString text = QStringLiteral("centre");
    const auto l = TextScaledHub::layout(std::nullopt, textLayoutKitKitStyle(), text, 5, 200,
                                         TextAlign::center);
    EXPECT_NEAR(TextScaledHub::sizeOf(*l).width(), textLayoutKitHbWidth(text, 5), 0.02);
    // Both values are in the paragraph's own units, so no scale is applied.
    EXPECT_NEAR(l->paragraph().alignWidth(), l->longestLine(), 1e-9);
    const QList<QRectF> boxes = l->paragraph().boxesForRange(0, 1);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_NEAR(boxes.first().left(), 0, 1e-6);  // the text starts at the paragraph's edge
}

// The hub lays a paragraph out again at its longest line so that alignment has the text's own
// width. The lines must stay as they were: Qt's line breaker counts the overhang of a line's
// last glyph ("f", an italic letter), which the measured advance leaves out, and a layout at
// that width broke before it. Five faces, upright and italic, several sizes and widths.
TEST(TextScaledHub, LayingOutAtTheLongestLineKeepsTheLines) {
    // Faces, slants, sizes, texts, widths and alignments are all combined: 5 * 2 * 4 * 11 * 2 * 2
    // = 1760 layouts.
    const char* faces[] = {"DejaVuSans.ttf", "DejaVuSerif.ttf", "DejaVuSansMono.ttf",
                           "DejaVuSans-Bold.ttf", "DejaVuSerif-Bold.ttf"};
    const QString texts[] = {QStringLiteral("Chief of Staff"),
                             QStringLiteral("Proof"),
                             QStringLiteral("Label A"),
                             QStringLiteral("of"),
                             QStringLiteral("Staff"),
                             QStringLiteral("Sheriff"),
                             QStringLiteral("Wolf V"),
                             QStringLiteral("Chef"),
                             QStringLiteral("fff"),
                             QStringLiteral("Proof\nof Staff"),
                             QStringLiteral("Half of a leaf")};
    // Which character starts each line, and how many lines.
    auto lines = [](const qm::model::TextParagraph& p, const QString& text) {
        QList<double> tops;
        for (int i = 0; i < text.size(); ++i) {
            const QList<QRectF> boxes = p.boxesForRange(i, i + 1);
            // A character without a box gets -1, which keeps the list's positions equal to the
            // text's. A character that moves to another line changes its top, so comparing the
            // lists finds a shifted break even when the number of lines stays the same.
            tops << (boxes.isEmpty() ? -1.0 : boxes.first().top());
        }
        return std::pair{p.lineCount(), tops};
    };
    // Changed layouts are collected and reported together, because the pattern of faces and sizes
    // says more than a single failure would.
    QStringList moved;
    int layouts = 0;
    for (const char* file : faces) {
        // Each file gets a family name of its own, so a style picks exactly that face.
        const QString family = QStringLiteral("Overhang ") + QString::fromLatin1(file);
        ASSERT_TRUE(FontRegistry::registerFont(family, qm::test::readFontFile(file)));
        for (const bool italic : {false, true}) {
            TextStyle s;
            s.fontFamily = family;
            if (italic) s.fontStyle = qm::FontStyle::italic;
            for (const double size : {2.5, 3.7, 5.0, 10.0}) {
                for (const QString& text : texts) {
                    const double natural =
                        TextScaledHub::sizeOf(
                            *TextScaledHub::layout(std::nullopt, s, text, size, kTextLayoutKitInf))
                            .width();
                    // The second width is less than the text needs on its longest line, so layouts
                    // with forced breaks are covered as well.
                    for (const double width : {60.0, natural * 0.75}) {
                        for (const TextAlign align : {TextAlign::left, TextAlign::center}) {
                            ++layouts;
                            // The plain layout at the asked width is the reference; the hub's
                            // result, laid out again at its longest line, has to break in the same
                            // places.
                            const auto first =
                                ScaledTextLayout::layout(std::nullopt, s, text, align, size, width);
                            const auto fitted =
                                TextScaledHub::layout(std::nullopt, s, text, size, width, align);
                            if (lines(fitted->paragraph(), text) !=
                                lines(first->paragraph(), text)) {
                                moved << QStringLiteral("%1%2 %3 @%4 \"%5\": %6 -> %7 lines")
                                             .arg(file, italic ? " italic" : "")
                                             .arg(size)
                                             .arg(width)
                                             .arg(text)
                                             .arg(first->paragraph().lineCount())
                                             .arg(fitted->paragraph().lineCount());
                            }
                            // The longest line is in reference-size units and the width in those
                            // of the font size, so the width is scaled up first: 60 at size 2.5
                            // becomes 60 * 4 = 240.
                            EXPECT_LE(fitted->longestLine(), width * fitted->scale() + 1e-9);
                        }
                    }
                }
            }
        }
    }
    EXPECT_TRUE(moved.isEmpty()) << moved.size() << " of " << layouts << " layouts changed:\n"
                                 << moved.join('\n').toStdString();
    // The measured box a user met: one line in a 60 mm box, in the default style too.
    for (const TextStyle& s : {TextStyle{}, textLayoutKitKitStyle()}) {
        const QString text = QStringLiteral("Chief of Staff");
        const double oneLine = TextScaledHub::sizeOf(*TextScaledHub::layout(std::nullopt, s, text,
                                                                            5, kTextLayoutKitInf))
                                   .height();
        EXPECT_NEAR(
            measureTextBox(
                {.boxSize = QSizeF(60, 0), .scaled = true, .fontSize = 5, .style = s, .text = text})
                .height(),
            oneLine + 0.5, 1e-9);
    }
}

// Where left-to-right and right-to-left text meet, a cluster is as wide as its own glyphs:
// the widest is the widest glyph, and the boxes of single characters add up to the line.
TEST(TextScaledHub, MixedDirectionClustersAreTheirOwnWidth) {
    const TextStyle s = textLayoutKitKitStyle();
    const QString font = qm::test::dejaVuPath(QStringLiteral("DejaVuSans.ttf"));
    // The widest advance per em over all runs. An empty result is reported, since it would
    // otherwise quietly lower the expected width.
    auto widestGlyph = [&](const QStringList& runs) {
        double widest = 0;
        for (const QString& run : runs) {
            const auto advances = qm::test::hbShapeGlyphAdvancesPerEm(font, run);
            EXPECT_FALSE(advances.empty()) << "hb-shape is missing (libharfbuzz-bin)";
            for (double a : advances) widest = std::max(widest, a);
        }
        return widest;
    };
    const struct {
        QString text;
        QStringList runs;  // shaped apart, each in its own direction
    } cases[] = {
        {QStringLiteral("x \u05D0\u05D1\u05D2\u05D3\u05D4\u05D5\u05D6\u05D7 y"),
         {QStringLiteral("x "), QStringLiteral("\u05D0\u05D1\u05D2\u05D3\u05D4\u05D5\u05D6\u05D7"),
          QStringLiteral(" y")}},
        {QStringLiteral("abc \u0645\u0631\u062D\u0628\u0627 def"),
         {QStringLiteral("abc "), QStringLiteral("\u0645\u0631\u062D\u0628\u0627"),
          QStringLiteral(" def")}},
        {QStringLiteral("\u05E9\u05DC\u05D5\u05DD 12 \u05E2\u05D5\u05DC\u05DD"),
         {QStringLiteral("\u05E9\u05DC\u05D5\u05DD"), QStringLiteral(" 12 "),
          QStringLiteral("\u05E2\u05D5\u05DC\u05DD")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // The advances are per em, so they are multiplied by the font size of 10.
        EXPECT_NEAR(TextScaledHub::widestClusterWidth(s, c.text, 10), widestGlyph(c.runs) * 10,
                    0.01);
        const auto l = ScaledTextLayout::layout(std::nullopt, s, c.text, TextAlign::left, 10,
                                                kTextLayoutKitInf);
        // Asking for one character at a time and adding up the widths shows both faults a
        // direction change could cause: glyphs counted twice make the sum too large, glyphs left
        // out make it too small.
        double sum = 0;
        for (int i = 0; i < c.text.size(); ++i) {
            const QList<QRectF> boxes = l->paragraph().boxesForRange(i, i + 1);
            // One box per character is required before first() may be called on the list.
            ASSERT_EQ(boxes.size(), 1) << i;
            sum += boxes.first().width();
        }
        EXPECT_NEAR(sum, l->longestLine(), 0.01);
        // A range across the meeting point spans its characters' glyphs, wherever they are.
        const QList<QRectF> whole = l->paragraph().boxesForRange(0, int(c.text.size()));
        // Although the range holds runs of both directions, it must come back as a single
        // rectangle, not one per run.
        ASSERT_EQ(whole.size(), 1);
        EXPECT_NEAR(whole.first().width(), l->longestLine(), 0.01);
    }
}

// The cache is bounded by what its layouts weigh: heavy layouts (thousands of lines) fill it
// after a few dozen, and the one past the budget evicts the least recently used.
TEST(TextScaledHub, LeastRecentlyUsedEviction) {
    const TextStyle s = textLayoutKitKitStyle();
    const QString heavy = QStringLiteral("x\n").repeated(2000);
    // The prefix and the width both go into the key, so the "w" and "e" batches never share
    // entries. Lines of one or two letters fit at any width from 10 up, so the layouts of a batch
    // have the same lines and weigh alike.
    auto layoutOf = [&](const QString& prefix, int i) {
        return TextScaledHub::layout(std::nullopt, s, prefix + heavy, 5, 10 + i);  // 2000 lines
    };
    const std::size_t weightBefore = TextScaledHub::layoutCacheWeight();
    layoutOf(QStringLiteral("w"), 0);
    // The difference is the weight of this one layout as long as storing it evicts nothing.
    const std::size_t weight = TextScaledHub::layoutCacheWeight() - weightBefore;
    // Whole layouts that fit: a budget of 100 and a weight of 30 would give 3. The bounds below
    // make sure there are enough entries for the eviction order to show, and few enough to keep
    // the test quick.
    const std::size_t capacity = TextScaledHub::kLayoutBudget / weight;
    ASSERT_GT(capacity, 4u);
    ASSERT_LT(capacity, 200u);
    // Heavy layouts only from here: whatever was cached before has gone.
    for (std::size_t i = 1; i <= capacity; ++i) layoutOf(QStringLiteral("w"), int(i));
    EXPECT_EQ(TextScaledHub::layoutCacheSize(), capacity);

    auto key = [&](int i) { return layoutOf(QStringLiteral("e"), i); };
    // The results are kept to be compared later: an equal pointer means the cached layout came
    // back, a different one that the text was laid out again.
    const auto first = key(0);
    const auto second = key(1);
    const std::uint64_t made = TextScaledHub::layoutsMade();
    EXPECT_EQ(key(0), first);  // a hit shares the layout and lays nothing out
    EXPECT_EQ(TextScaledHub::layoutsMade(), made);
    // With 0 and 1 already in, this brings the "e" layouts to exactly the capacity and displaces
    // the "w" ones.
    for (int i = 2; i < int(capacity); ++i) key(i);
    EXPECT_EQ(TextScaledHub::layoutCacheSize(), capacity);
    // The read makes 0 the most recently used, which leaves 1 as the oldest entry. Without it the
    // next insertion would evict 0 instead.
    EXPECT_EQ(key(0), first);  // read again just before the overflow: stays
    key(int(capacity));        // one past the budget evicts the least recently used
    EXPECT_EQ(key(0), first);
    // Number 1 was evicted, so this lays it out anew and pushes out the next oldest in turn; the
    // size therefore stays at the capacity.
    EXPECT_NE(key(1), second);
    EXPECT_EQ(TextScaledHub::layoutCacheSize(), capacity);
    EXPECT_LE(TextScaledHub::layoutCacheWeight(), TextScaledHub::kLayoutBudget);
}

// A label of many texts, each of its own, past the 400 layouts the cache once held: a repaint
// lays none of them out again, and an edit lays out the edited text alone.
TEST(TextScaledHub, ALabelOfThousandsOfTextsRepaintsWithoutLayingThemOutAgain) {
    for (const int count : {401, 1000, 2000}) {
        SCOPED_TRACE(count);
        qm::model::DrawList items;
        // The count is part of the text, so a later round finds nothing cached by an earlier one.
        // The grid has 40 columns: item 41 lands in column 1 of row 1, at (4.4, 4.9).
        for (int i = 0; i < count; ++i) {
            items.append(qm::test::textElement(QStringLiteral("%1 texts, #%2").arg(count).arg(i),
                                               QPointF(2 + (i % 40) * 2.4, 2 + (i / 40) * 2.9),
                                               QSizeF(2.2, 2.6), 0.5));
        }
        const auto geometry = qm::model::CanvasGeometry::rectangle(QSizeF(100, 150));
        QImage page(100, 150, QImage::Format_ARGB32_Premultiplied);
        // Captures the items afresh on each call, so the edit made further down reaches the page.
        auto repaint = [&] {
            QPainter p(&page);
            paintLabel(p, CaptureDataItem::save(items, geometry, 1));
        };
        // The counters are running totals, so the checks use differences from here.
        const std::uint64_t layouts = TextScaledHub::layoutsMade();
        const std::uint64_t widths = TextScaledHub::widestMeasured();
        repaint();
        EXPECT_EQ(TextScaledHub::layoutsMade() - layouts, std::uint64_t(count));
        EXPECT_EQ(TextScaledHub::widestMeasured() - widths, std::uint64_t(count));
        for (int pass = 0; pass < 2; ++pass) {
            repaint();
            EXPECT_EQ(TextScaledHub::layoutsMade() - layouts, std::uint64_t(count));
            EXPECT_EQ(TextScaledHub::widestMeasured() - widths, std::uint64_t(count));
        }
        // The changed content is a new key. Two repaints follow: the first lays out and measures
        // this one text, the second adds nothing.
        items[count / 2].textItem->content += QStringLiteral("x");
        repaint();
        repaint();
        EXPECT_EQ(TextScaledHub::layoutsMade() - layouts, std::uint64_t(count) + 1);
        EXPECT_EQ(TextScaledHub::widestMeasured() - widths, std::uint64_t(count) + 1);
    }
    // By now 3401 texts and 3 edited ones have gone through the caches, and both still keep within
    // their budgets.
    EXPECT_LE(TextScaledHub::layoutCacheWeight(), TextScaledHub::kLayoutBudget);
    EXPECT_LE(TextScaledHub::widestCacheWeight(), TextScaledHub::kWidestBudget);
}

// A worker paints print pages one after another, each row of a spreadsheet with texts of its
// own: it keeps what its small budget holds, not every row's layouts, and what it kept goes
// with the thread. The window's thread keeps its large budget.
TEST(TextScaledHub, AWorkerKeepsItsSmallBudgetAndLetsGoWhenItEnds) {
    // Built before the baselines are taken, so registering the font does not fall into the
    // measured part.
    const TextStyle s = textLayoutKitKitStyle();
    EXPECT_EQ(TextScaledHub::layoutBudget(), TextScaledHub::kLayoutBudget);
    const std::size_t before = TextScaledHub::allThreadsWeight();
    const int threadsBefore = TextScaledHub::threadsWithLayoutCaches();
    for (const int rows : {100, 3000}) {
        SCOPED_TRACE(rows);
        // The caches belong to the thread, so their figures must be read inside the worker. They
        // are carried out in this struct and checked after the join.
        struct Seen {
            std::size_t budget = 0, weight = 0, widest = 0, size = 0, all = 0;
            std::uint64_t made = 0;
            int threads = 0;
        } seen;
        std::thread worker([&] {
            const std::uint64_t made = TextScaledHub::layoutsMade();
            for (int row = 0; row < rows; ++row) {
                for (int column = 0; column < 4; ++column) {
                    // Row and column make each text unique, so no request is a hit and the number
                    // of layouts made is exactly rows * 4.
                    const QString text = QStringLiteral("Row %1, column %2").arg(row).arg(column);
                    TextScaledHub::widestClusterWidth(s, text, 5);
                    TextScaledHub::layout(std::nullopt, s, text, 5, 80);
                }
            }
            // The values are assigned by position and must follow the order of Seen's fields; most
            // are plain integers, so swapping two would still compile.
            seen = {TextScaledHub::layoutBudget(),           TextScaledHub::layoutCacheWeight(),
                    TextScaledHub::widestCacheWeight(),      TextScaledHub::layoutCacheSize(),
                    TextScaledHub::allThreadsWeight(),       TextScaledHub::layoutsMade() - made,
                    TextScaledHub::threadsWithLayoutCaches()};
        });
        worker.join();  // the thread is gone, its own caches too
        EXPECT_EQ(seen.budget, TextScaledHub::kWorkerLayoutBudget);
        EXPECT_EQ(seen.made, std::uint64_t(rows) * 4);
        EXPECT_LE(seen.weight, TextScaledHub::kWorkerLayoutBudget);
        EXPECT_LE(seen.widest, TextScaledHub::kWorkerWidestBudget);
        EXPECT_EQ(seen.threads, threadsBefore + 1);
        // The total over all threads is what was there before plus the worker's two caches. This
        // holds because the main thread just waits in join() and adds nothing meanwhile.
        EXPECT_EQ(seen.all, before + seen.weight + seen.widest);
        if (rows == 100) {
            EXPECT_EQ(seen.size, 400u);  // a few rows all fit
        } else {
            // 3000 rows ask for 12000 layouts, more than the worker's budget can hold.
            EXPECT_LT(seen.size, 3000u * 4);  // the oldest rows went
        }
        // The thread ended: its layouts and widths went with it.
        EXPECT_EQ(TextScaledHub::allThreadsWeight(), before);
        EXPECT_EQ(TextScaledHub::threadsWithLayoutCaches(), threadsBefore);
    }
}

// The font generation is part of the key. A newly registered family can change which face a text
// falls back to, so layouts made before it must not be found again.
TEST(TextScaledHub, NewFontFamilyMakesNewKeys) {
    const TextStyle s = textLayoutKitKitStyle();
    const QString text = QStringLiteral("generation");
    const auto before = TextScaledHub::layout(std::nullopt, s, text, 5, 40);
    EXPECT_EQ(TextScaledHub::layout(std::nullopt, s, text, 5, 40), before);
    const int generation = FontLoadGeneration::generation();
    ASSERT_TRUE(
        FontRegistry::registerFont(QStringLiteral("KitGenerationFace"),
                                   qm::test::readFontFile(QStringLiteral("DejaVuSerif.ttf"))));
    EXPECT_EQ(FontLoadGeneration::generation(), generation + 1);
    // The arguments are the same as before; the generation alone makes this a miss. The repeat
    // below shows that the new layout is cached in its turn.
    const auto after = TextScaledHub::layout(std::nullopt, s, text, 5, 40);
    EXPECT_NE(after, before);
    EXPECT_EQ(TextScaledHub::layout(std::nullopt, s, text, 5, 40), after);
    // Keys compare style and strut by value.
    TextStyle other = s;
    other.letterSpacing = 0.5;
    EXPECT_NE(TextScaledHub::layout(std::nullopt, other, text, 5, 40), after);
    StrutStyle strut;
    strut.forceStrutHeight = true;
    EXPECT_NE(TextScaledHub::layout(strut, s, text, 5, 40), after);
    // Fresh copies of the style and the text must find the same entry, so the key depends on their
    // values and not on which objects were passed.
    EXPECT_EQ(TextScaledHub::layout(strut, s, text, 5, 40),
              TextScaledHub::layout(strut, TextStyle(s), QString(text), 5.0, 40.0));
}
