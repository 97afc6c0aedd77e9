// Sizes of text-bearing elements through the kit: shown string, code kinds, the choice of
// calculation, defaults, initial sizes and dragging below the minimum width.

#include "canvas_kit/kel_text_item_measure.h"

#include <gtest/gtest.h>

#include <limits>

#include "canvas_kit/text_scaled_hub.h"
#include "element_model/fonts/font_registry.h"
#include "element_model/items/kel_text_item_arg.h"
#include "support/font_peers.h"
#include "support/gui_app.h"

using namespace qm::canvas;
using qm::model::EditType;
using qm::model::KELTextItem;
using qm::model::TextCalcMode;
using qm::model::TextOrientation;

namespace {

// The comma expression calls guiApp() during static initialisation, so the application exists
// before a test body measures text.
const bool kGuiForKelTextItemMeasureTest = (qm::test::guiApp(), true);
// As a box width this means no limit: the text is not wrapped and its natural width comes back.
constexpr double kInf = std::numeric_limits<double>::infinity();
const QString kFallback = QStringLiteral("Double Click Edit");

KELTextItem item(const QString& content, TextCalcMode mode = TextCalcMode::scaled) {
    // The static registers the font once per process. Later calls only check the stored result, so
    // a failed registration fails each test that builds an item.
    static const bool registered = qm::model::FontRegistry::registerFont(
        QStringLiteral("ItemSans"), qm::test::readFontFile(QStringLiteral("DejaVuSans.ttf")));
    EXPECT_TRUE(registered);
    KELTextItem t;
    t.content = content;
    t.textStyle.fontFamily = QStringLiteral("ItemSans");
    t.sizeCalcMode = mode;
    return t;
}

}  // namespace

TEST(KelTextItemMeasure, CodeKindsKeepTheirSize) {
    // For both code kinds all three entry points must return nullopt, which says there is no new
    // size to apply, rather than the given 10 × 10.
    for (EditType k : {EditType::oneCode, EditType::twoCode}) {
        EXPECT_EQ(
            KelTextItemMeasure::measureSize(item("123"), k, std::nullopt, {10, 10}, kFallback),
            std::nullopt);
        EXPECT_EQ(KelTextItemMeasure::measureDragSize(item("123"), k, "123", {10, 10}),
                  std::nullopt);
        EXPECT_EQ(KELTextItemDy::calculateSize(item("123"), {10, 10}, k, 0,
                                               qm::model::TextCalculateSizeType::upDataAttribute,
                                               kFallback),
                  std::nullopt);
    }
}

TEST(KelTextItemMeasure, EmptyContentMeasuresTheFallback) {
    // The content is empty and no layout text is given, so the fallback string is measured. The
    // second call has the same words as real content, and the sizes must match.
    const auto empty = KelTextItemMeasure::measureSize(item({}), EditType::text, std::nullopt,
                                                       {kInf, 0}, kFallback);
    const auto full = KelTextItemMeasure::measureSize(item(kFallback), EditType::text, std::nullopt,
                                                      {kInf, 0}, kFallback);
    ASSERT_TRUE(empty && full);
    EXPECT_EQ(*empty, *full);
    // Two empty measurements would also be equal, so this makes sure that text was measured.
    EXPECT_GT(empty->width(), 10);
    // A layout text given by the caller is measured as it is, even empty.
    const auto given =
        KelTextItemMeasure::measureSize(item("x"), EditType::date, QString(), {kInf, 0}, kFallback);
    // QString() is a present but empty layout text, unlike nullopt. Neither "x" nor the fallback
    // replaces it, hence width 0.
    EXPECT_DOUBLE_EQ(given->width(), 0);
}

TEST(KelTextItemMeasure, RotatedVerticalAndArcTextIsLegacy) {
    const QString text = QStringLiteral("turned text");
    const KELTextItem legacy = item(text, TextCalcMode::legacy);
    const QSizeF expected = KelTextItemMeasure::measureTextBox(legacy, {30, 0}, text);
    // The legacy calculation keeps a finite box width as given and works out only the height.
    EXPECT_DOUBLE_EQ(expected.width(), 30);
    // Legacy: painter height plus the legacy padding of 5.
    EXPECT_NEAR(expected.height(),
                qm::model::KelTextItemMeasure::legacyMeasure(legacy, text, 30).height() + 0.5,
                1e-9);
    for (TextOrientation o :
         {TextOrientation::horizontalRotated, TextOrientation::vertical, TextOrientation::arc}) {
        // The item stays in scaled mode, so equality with the legacy size shows that these
        // orientations override the mode.
        KELTextItem t = item(text);
        t.textOrientation = o;
        EXPECT_EQ(KelTextItemMeasure::measureTextBox(t, {30, 0}, text), expected);
    }
}

TEST(KelTextItemMeasure, DefaultsOfAStyleWithoutSizes) {
    KELTextItem bare = item("abc");
    bare.textStyle.fontSize.reset();
    bare.textStyle.letterSpacing.reset();
    const TextLayoutSpec layoutSpec = KelTextItemMeasure::layoutSpec(bare, "abc");
    // With both sizes unset the layout uses font size 5 and letter spacing 0.
    EXPECT_EQ(layoutSpec.fontSize, 5);
    EXPECT_EQ(layoutSpec.letterSpacing, 0);
    EXPECT_EQ(layoutSpec.textDirection, qm::model::TextDirection::ltr);
    KELTextItem five = item("abc");
    five.textStyle.fontSize = 5;
    // The default has to reach the measurement as well as the layout spec, so an unset size must
    // measure like an explicit 5.
    EXPECT_EQ(KelTextItemMeasure::measureTextBox(bare, {kInf, 0}, "abc"),
              KelTextItemMeasure::measureTextBox(five, {kInf, 0}, "abc"));
    // A named style wins over the payload's.
    qm::model::TextStyle big = five.textStyle;
    big.fontSize = 9;
    EXPECT_EQ(KelTextItemMeasure::layoutSpec(five, "abc", big).fontSize, 9);
}

TEST(KelTextItemMeasure, InitialSizesByKind) {
    // Empty content makes each size below that of the fallback. At scale 0.5 a text starts 7.5
    // wider than its natural size and a serial number 2.5 wider.
    const KELTextItem t = item({});
    const QSizeF natural = KELTextItemArg::onlyCalculateSize(t, kFallback);
    const double scale = 0.5;
    EXPECT_DOUBLE_EQ(
        KELTextItemArg::initComputeTextItemSize(t, EditType::text, kFallback, scale).width(),
        natural.width() + 7.5);
    EXPECT_DOUBLE_EQ(
        KELTextItemArg::initComputeTextItemSize(t, EditType::serialNumber, kFallback, scale)
            .width(),
        natural.width() + 2.5);
    const QSizeF date =
        KELTextItemArg::initComputeTextItemSize(t, EditType::date, kFallback, scale);
    // The whole size is compared, so a date gets no extra width and no extra height.
    EXPECT_EQ(date, natural);

    // Legacy natural size: painter without limit plus the legacy padding.
    const KELTextItem legacy = item({}, TextCalcMode::legacy);
    const QSizeF painter = qm::model::KELTextItemArg::textPainter(legacy, kInf, 0, kFallback).size;
    EXPECT_EQ(KELTextItemArg::onlyCalculateSize(legacy, kFallback),
              QSizeF(painter.width(), painter.height() + 0.5));
}

TEST(KelTextItemMeasure, DragBelowTheMinimumWidth) {
    const KELTextItem t = item(QStringLiteral("Wide words"));
    const TextBoxWidthLimits limits = KELTextItemCalcModeExt::widthLimits(t, kFallback);
    EXPECT_NEAR(limits.min,
                TextScaledHub::widestClusterWidth(t.textStyle, t.content, 5,
                                                  qm::model::KELTextItemArg::strutStyle(t)),
                1e-12);
    EXPECT_GT(limits.min, 0);
    // A width of 0.1 is below the widest cluster, so the result is widened to limits.min instead
    // of keeping what was dragged.
    const auto dragged =
        KelTextItemMeasure::measureDragSize(t, EditType::text, t.content, {0.1, 3});
    ASSERT_TRUE(dragged);
    EXPECT_DOUBLE_EQ(dragged->width(), limits.min);
    // One word per line at least; each line is one forced strut high.
    const auto oneLine =
        KelTextItemMeasure::measureDragSize(t, EditType::text, t.content, {kInf, 3});
    // With line height h the unlimited box is h + 0.5 high. Two lines give 2h + 0.5, which already
    // passes the bound of 2h.
    EXPECT_GT(dragged->height(), 2 * (oneLine->height() - 0.5));
}

TEST(KelTextItemMeasure, SingleCharacterModeStacksCharacters) {
    KELTextItem t = item(QStringLiteral("abc"));
    t.singleCharPerLine = true;
    const auto narrow = KelTextItemMeasure::measureDragSize(t, EditType::text, t.content, {1, 0});
    const auto wide = KelTextItemMeasure::measureDragSize(t, EditType::text, t.content, {100, 0});
    ASSERT_TRUE(narrow && wide);
    // At width 1 the three characters take three lines, 3h + 0.5, and at width 100 one line, h +
    // 0.5. The fixed 0.5 comes off both sides before the heights are compared.
    EXPECT_NEAR(narrow->height() - 0.5, 3 * (wide->height() - 0.5), 1e-9);
}
