// Every spacing value of a text's style, measured on the drawn page: letter spacing and word
// spacing by the ink's width, the line height by the pitch of the lines, on the page the
// thumbnail and the print preview take and on the window's canvas.

#include <gtest/gtest.h>

#include <QPainter>
#include <functional>
#include <limits>
#include <optional>

#include "canvas_kit/element_painter.h"
#include "canvas_kit/kel_text_item_measure.h"
#include "canvas_kit/page_renderer.h"
#include "painter_fixtures.h"

using namespace qm::canvas;
using qm::model::CanvasGeometry;
using qm::model::DrawAttributeItem;

namespace {

const bool kGuiForStyleTest = (qm::test::guiApp(), true);

constexpr double kRatio = 10;  // pixels a millimetre
constexpr double kFontSize = 4;

// Columns and rows of the image that hold ink.
struct StyleInk {
    int left = -1, right = -1;
    std::vector<int> rowStarts;  // the first row of each band of inked rows
};

StyleInk styleInkOf(const QImage& image) {
    const QImage g = image.convertToFormat(QImage::Format_ARGB32);
    auto inked = [&](int x, int y) {
        const QRgb p = g.pixel(x, y);
        return qAlpha(p) > 128 && qGray(p) < 128;
    };
    StyleInk ink;
    bool inBand = false;
    for (int y = 0; y < g.height(); ++y) {
        bool row = false;
        for (int x = 0; x < g.width(); ++x) {
            if (!inked(x, y)) continue;
            row = true;
            if (ink.left < 0 || x < ink.left) ink.left = x;
            ink.right = std::max(ink.right, x);
        }
        if (row && !inBand) ink.rowStarts.push_back(y);
        inBand = row;
    }
    return ink;
}

DrawAttributeItem styledText(const QString& text,
                             const std::function<void(qm::model::KELTextItem&)>& set) {
    DrawAttributeItem e = qm::test::textElement(text, QPointF(2, 2), QSizeF(90, 30), kFontSize);
    e.textItem->alignment = qm::Alignment{-1, -1};
    set(*e.textItem);
    return e;
}

// The page as the thumbnail and the print take it.
QImage stylePage(const DrawAttributeItem& e, ShowItemType type) {
    CaptureDataItem r =
        CaptureDataItem::save({e}, CanvasGeometry::rectangle(QSizeF(100, 40)), kRatio);
    r.showType = type;
    r.showBackground = false;
    return CanvasToImageWidget::render(r);
}

// The window's canvas: the element painted on a view scaled to the same ratio.
QImage styleCanvas(const DrawAttributeItem& e) {
    QImage image(1000, 400, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(kRatio, kRatio);
    const ShownPicturesScope shown;
    CanvasCaseItemWidget::paint(p, e, ShowItemType::canvas);
    return image;
}

enum class StyleMeasure { inkWidth, linePitch };

struct StyleCase {
    const char* name;
    QString text;
    std::function<void(qm::model::KELTextItem&)> set;
    StyleMeasure measure;
    double grows;  // millimetres the measure grows by over the unstyled text
};

double styleMeasured(const QImage& image, StyleMeasure m) {
    const StyleInk ink = styleInkOf(image);
    if (m == StyleMeasure::inkWidth) return ink.right - ink.left;
    if (ink.rowStarts.size() < 2) return -1;
    return ink.rowStarts[1] - ink.rowStarts[0];
}

TEST(TextStyleDrawn, EverySpacingValueIsDrawnOnEveryPage) {
    const std::vector<StyleCase> cases = {
        // Six letters: five gaps between their ink.
        {"letter spacing 1", QStringLiteral("ABCDEF"),
         [](auto& t) { t.textStyle.letterSpacing = 1.0; }, StyleMeasure::inkWidth, 5 * 1.0},
        {"letter spacing 3", QStringLiteral("ABCDEF"),
         [](auto& t) { t.textStyle.letterSpacing = 3.0; }, StyleMeasure::inkWidth, 5 * 3.0},
        {"letter spacing -0.5", QStringLiteral("ABCDEF"),
         [](auto& t) { t.textStyle.letterSpacing = -0.5; }, StyleMeasure::inkWidth, 5 * -0.5},
        {"letter spacing 0.1", QStringLiteral("ABCDEF"),
         [](auto& t) { t.textStyle.letterSpacing = 0.1; }, StyleMeasure::inkWidth, 5 * 0.1},
        // Two spaces, each wider by the spacing.
        {"word spacing 2", QStringLiteral("AB CD EF"),
         [](auto& t) { t.textStyle.wordSpacing = 2.0; }, StyleMeasure::inkWidth, 2 * 2.0},
        // The line height adds that many font sizes between two lines.
        {"line height 1", QStringLiteral("AB\nAB"), [](auto& t) { t.lineHeight = 1.0; },
         StyleMeasure::linePitch, 1.0 * kFontSize},
        {"line height 0.5", QStringLiteral("AB\nAB"), [](auto& t) { t.lineHeight = 0.5; },
         StyleMeasure::linePitch, 0.5 * kFontSize},
        {"line height 2", QStringLiteral("AB\nAB"), [](auto& t) { t.lineHeight = 2.0; },
         StyleMeasure::linePitch, 2.0 * kFontSize},
    };
    const std::vector<std::pair<const char*, std::function<QImage(const DrawAttributeItem&)>>>
        pages = {
            {"thumbnail", [](const auto& e) { return stylePage(e, ShowItemType::canvas); }},
            {"print", [](const auto& e) { return stylePage(e, ShowItemType::print); }},
            {"canvas", [](const auto& e) { return styleCanvas(e); }},
        };
    for (const StyleCase& c : cases) {
        const DrawAttributeItem plain = styledText(c.text, [](auto&) {});
        const DrawAttributeItem withStyle = styledText(c.text, c.set);
        for (const auto& [where, draw] : pages) {
            SCOPED_TRACE(std::string(c.name) + " on the " + where);
            const double before = styleMeasured(draw(plain), c.measure);
            const double after = styleMeasured(draw(withStyle), c.measure);
            ASSERT_GT(before, 0);
            ASSERT_GT(after, 0);
            // Within a pixel and a half either way, and a tenth of the change.
            const double want = c.grows * kRatio;
            EXPECT_NEAR(after - before, want, 1.5 + std::abs(want) / 10);
        }
    }
}

// The element's box is measured with the same spacing it is drawn with: the spaced text
// stays whole inside the box the editor gives it.
TEST(TextStyleDrawn, TheMeasuredBoxHoldsTheSpacedText) {
    for (const double spacing : {0.0, 1.0, 3.0, 5.0}) {
        SCOPED_TRACE(spacing);
        DrawAttributeItem e = styledText(QStringLiteral("ABCDEF"),
                                         [&](auto& t) { t.textStyle.letterSpacing = spacing; });
        const QSizeF box = KelTextItemMeasure::measureTextBox(
            *e.textItem, QSizeF(std::numeric_limits<double>::infinity(), 0), e.textItem->content);
        e.size = box;
        const StyleInk ink = styleInkOf(stylePage(e, ShowItemType::print));
        ASSERT_GE(ink.left, 0);
        EXPECT_LE((ink.right - ink.left) / kRatio, box.width() + 0.1);
        // Six letters of 4 mm at least: the spacing widens the box, too.
        EXPECT_GT(box.width(), 5 * spacing + 6 * kFontSize * 0.5);
    }
}

}  // namespace
