// Dashed borders and outlines, shapes, knockout text and page images.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QPainter>
#include <QTextLayout>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>

#include "canvas_kit/dash_path.h"
#include "canvas_kit/dashed_border.h"
#include "canvas_kit/element_painter.h"
#include "canvas_kit/ip_label_item.h"
#include "canvas_kit/page_renderer.h"
#include "canvas_kit/shape_painter.h"
#include "element_model/fonts/text_paragraph.h"
#include "painter_fixtures.h"
#include "support/await_task.h"
#include "support/gui_app.h"
#include "support/ink_lines.h"
#include "support/picture_pool_gate.h"

using namespace qm::canvas;
using qm::model::CanvasGeometry;

namespace {

const bool kGuiForPaintersTest = (qm::test::guiApp(), true);

using Ranges = std::vector<Range>;

void expectRanges(const Ranges& got, const Ranges& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].first, want[i].first, 1e-9) << i;
        EXPECT_NEAR(got[i].second, want[i].second, 1e-9) << i;
    }
}

TEST(DashedBorder, EvenSpacingAlongAnEdge) {
    struct Case {
        double length, dash, gap;
        Ranges want;
    };
    const Case cases[] = {
        {10, 2, 2, {{0, 1}, {4, 6}, {9, 10}}},
        {3, 4, 4, {{0, 3}}},  // shorter than a dash
        {5, 4, 4, {{0, 5}}},  // no whole period
        {0, 2, 2, {}},
        {10, 2, 0, {{0, 10}}},
        {12, 3, 3, {{0, 1.5}, {4.5, 7.5}, {10.5, 12}}},
    };
    for (const auto& c : cases) expectRanges(uniformEdgeSegments(c.length, c.dash, c.gap), c.want);
}

TEST(DashedBorder, EvenSpacingAroundALoop) {
    Ranges eight;
    for (int i = 0; i < 8; ++i) eight.emplace_back(i * 12.5, i * 12.5 + 6);
    expectRanges(uniformLoopSegments(100, 6, 0, 6), eight);
    const auto phased = uniformLoopSegments(100, 6, 10, 6);
    ASSERT_EQ(phased.size(), 9u);
    expectRanges({phased[7], phased[8]}, {{97.5, 100}, {0, 3.5}});
    expectRanges(uniformLoopSegments(10, 6, 0, 6), {{0, 10}});  // one period: solid
}

// Inked pixels of a border painted at 10 pixels per unit.
QImage paintedBorder(const DashedBorder& b, QSizeF box, std::optional<double> radius = {}) {
    QImage img(int(box.width() * 10) + 20, int(box.height() * 10) + 20, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.translate(10, 10);
    p.scale(10, 10);
    b.paint(p, QRectF(QPointF(0, 0), box), BoxShape::rectangle, radius);
    return img;
}

TEST(DashedBorder, TopSideInsideRunsHalfAWidthBelowTheEdge) {
    BorderSide side{Qt::black, 1, BorderStyle::solid, -1};
    DashedBorder b{side, BorderSide::none(), BorderSide::none(), BorderSide::none(), 2, 0};
    const QImage img = paintedBorder(b, QSizeF(10, 6));
    // The line from y 0 to 1 unit, dashes (0,1) (4,6) (9,10) along x.
    EXPECT_EQ(QColor(img.pixel(10 + 5, 10 + 5)), QColor(Qt::black));    // x 0.5, y 0.5
    EXPECT_EQ(QColor(img.pixel(10 + 25, 10 + 5)), QColor(Qt::white));   // x 2.5: a gap
    EXPECT_EQ(QColor(img.pixel(10 + 50, 10 + 5)), QColor(Qt::black));   // x 5
    EXPECT_EQ(QColor(img.pixel(10 + 50, 10 + 15)), QColor(Qt::white));  // below the line
    EXPECT_EQ(QColor(img.pixel(10 + 5, 10 + 30)), QColor(Qt::white));   // no left side
    // Four disabled sides draw nothing.
    DashedBorder none{
        BorderSide::none(), BorderSide::none(), BorderSide::none(), BorderSide::none(), 2, 0};
    const QImage blank = paintedBorder(none, QSizeF(10, 6));
    EXPECT_EQ(qm::test::darkPixels(blank, blank.rect(), 250), 0);
}

TEST(DashedBorder, SidesKeepTheirColourOnlyOnStraightEdges) {
    const BorderSide red{Qt::red, 1, BorderStyle::solid, -1};
    const BorderSide blue{Qt::blue, 1, BorderStyle::solid, -1};
    DashedBorder b{red, blue, red, blue, 2, 0};
    const QImage straight = paintedBorder(b, QSizeF(10, 10));
    EXPECT_EQ(QColor(straight.pixel(10 + 50, 10 + 5)), QColor(Qt::red));    // middle of the top
    EXPECT_EQ(QColor(straight.pixel(10 + 95, 10 + 50)), QColor(Qt::blue));  // right side
    const QImage rounded = paintedBorder(b, QSizeF(10, 10), 2.0);
    int blueInk = 0;
    for (int y = 0; y < rounded.height(); ++y)
        for (int x = 0; x < rounded.width(); ++x)
            if (QColor(rounded.pixel(x, y)).blue() > 200 && QColor(rounded.pixel(x, y)).red() < 50)
                ++blueInk;
    EXPECT_EQ(blueInk, 0);
    EXPECT_EQ(b.scale(2).dashLength, 4);
    EXPECT_EQ(b.scale(2).top.width, 2);
    EXPECT_TRUE(b.toString().startsWith(QStringLiteral("DashedBorder(top: ")));
    EXPECT_TRUE(DashedBorder::all(red, 3).toString().contains(QStringLiteral("all: ")));
}

// The x extents of the sub-paths of a dashed horizontal line.
Ranges dashExtents(const std::vector<double>& pattern, double length) {
    QPainterPath line;
    line.moveTo(0, 0);
    line.lineTo(length, 0);
    Ranges out;
    for (const auto& poly : DashPath::dashStylePath(line, pattern).toSubpathPolygons())
        out.emplace_back(poly.first().x(), poly.last().x());
    return out;
}

TEST(ShapePainter, DashPatternsByIndexParity) {
    // 2 dash, 0 skipped, 1 dash, 2 gap, 0 skipped, 1 gap (odd), 2 dash, ...
    expectRanges(dashExtents({2, 0, 1}, 12), {{0, 2}, {2, 3}, {6, 8}, {8, 9}});
    expectRanges(dashExtents({0, 0}, 12), {{0, 12}});        // solid
    expectRanges(dashExtents({3, 1}, 7), {{0, 3}, {4, 7}});  // last dash cut at the end
}

TEST(ShapePainter, DashedPathsAreCachedWithLeastRecentlyUsedEviction) {
    QImage img(50, 50, QImage::Format_ARGB32);
    QPainter p(&img);
    auto painter = [](int i) {
        return ShapePainter{GuideShape::ellipse,  Qt::black,          1, 0,
                            LineAxis::horizontal, {1.0 + i * 0.01, 1}};
    };
    for (int i = 0; i < 65; ++i) painter(i).paint(p, QSizeF(20, 10));
    EXPECT_EQ(ShapePainter::dashCacheSize(), ShapePainter::kDashCacheCapacity);
    painter(64).paint(p, QSizeF(20, 10));
    EXPECT_TRUE(ShapePainter::lastPaintHit());
    painter(0).paint(p, QSizeF(20, 10));  // the first one was evicted
    EXPECT_FALSE(ShapePainter::lastPaintHit());
    painter(0).paint(p, QSizeF(21, 10));  // another size is another entry
    EXPECT_FALSE(ShapePainter::lastPaintHit());
}

TEST(ShapePainter, CornersFitTheElement) {
    using qm::model::ShapeType;
    auto e = qm::test::shapeElement(ShapeType::roundedRectangle, {}, QSizeF(10, 6), 1);
    e.shapeItem->roundedCorner = 5;
    EXPECT_DOUBLE_EQ(ShapeItemCompatibility::effectiveRoundedCorner(e), 1.5);
    auto r = qm::test::shapeElement(ShapeType::rectangle, {}, QSizeF(30, 30), 1);
    r.shapeItem->roundedCorner = 2;
    EXPECT_EQ(ShapeItemCompatibility::normalizeLoadedShape(*r.shapeItem).shapeType,
              ShapeType::roundedRectangle);
    r.shapeItem->shapeType = ShapeType::roundedRectangle;
    r.shapeItem->roundedCorner = -1;
    EXPECT_DOUBLE_EQ(ShapeItemCompatibility::effectiveRoundedCorner(r), 3.0);
}

TEST(ShapeElement, DashedRectangleFollowsItsPattern) {
    using qm::model::ShapeType;
    // 40 × 20 mm rectangle, stroke 1, dashes of 4 and gaps of 4, printed at 10 dots/mm.
    const auto e = qm::test::shapeElement(ShapeType::rectangle, QPointF(5, 5), QSizeF(40, 20), 1,
                                          QStringLiteral("4,4"));
    IpLabelItem item({e}, CanvasGeometry::rectangle(QSizeF(50, 30)));
    item.setDotsPerMm(10);
    const QImage page = item.previewImage();
    // The top edge runs at y = 5 + 1.5 (padding 1 + half the stroke), from x = 6.5.
    const int y = int(6.5 * 10);
    auto inkAt = [&](double xmm) { return qGray(page.pixel(int(xmm * 10), y)) == 0; };
    EXPECT_TRUE(inkAt(6.5 + 2));   // first dash
    EXPECT_FALSE(inkAt(6.5 + 6));  // first gap
    EXPECT_TRUE(inkAt(6.5 + 10));  // second dash
    EXPECT_FALSE(inkAt(6.5 + 14));
    EXPECT_FALSE(qGray(page.pixel(int(25 * 10), int(15 * 10))) == 0);  // hollow inside
}

TEST(PageRenderer, SizesRoundUpToWholePixels) {
    struct Case {
        double w, h, ratio;
        QSize size;
    };
    const Case cases[] = {{50, 30, 8, {400, 240}},   {50, 30, 12, {600, 360}},
                          {40.1, 30, 8, {321, 240}}, {100, 150, 12, {1200, 1800}},
                          {0.05, 0.05, 8, {1, 1}},   {300, 20, 12, {3600, 240}}};
    for (const auto& c : cases) {
        const auto request =
            CaptureDataItem::print({}, CanvasGeometry::rectangle(QSizeF(c.w, c.h)), 0, c.ratio);
        EXPECT_EQ(CanvasToImageWidget::render(request).size(), c.size)
            << c.w << "x" << c.h << "@" << c.ratio;
        EXPECT_EQ(QImage::fromData(CanvasToImageWidget::captureWidget(request)).size(), c.size);
    }
    EXPECT_THROW(CanvasToImageWidget::render(
                     CaptureDataItem::print({}, CanvasGeometry::rectangle(QSizeF(0, 10)), 0, 8)),
                 RenderError);
    EXPECT_THROW(CanvasToImageWidget::render(
                     CaptureDataItem::print({}, CanvasGeometry::rectangle(QSizeF(5000, 10)), 0, 8)),
                 RenderError);
    // Sides no int holds are refused by their millimetres, never converted.
    const double inf = std::numeric_limits<double>::infinity();
    for (const double w : {1e308, -1e308, inf, std::nan(""), 3e8}) {
        const auto g = CanvasGeometry::rectangle(QSizeF(w, 30));
        EXPECT_EQ(renderSize(g, 8), QSize(-1, 240)) << w;
        try {
            CanvasToImageWidget::render(CaptureDataItem::print({}, g, 0, 8));
            ADD_FAILURE() << w << " rendered";
        } catch (const RenderError& e) {
            EXPECT_EQ(std::string(e.what()), "cannot render a label of " +
                                                 QString::number(w).toStdString() +
                                                 " × 30 mm at 8 pixels a mm");
        }
    }
}

TEST(PageRenderer, CircleLabelHasTransparentCorners) {
    CanvasGeometry g = CanvasGeometry::rectangle(QSizeF(40, 40));
    g.shapeType = qm::model::CanvasShape::circle;
    qm::model::CanvasBackground bg;
    bg.colorHex = QStringLiteral("#FF3366CC");
    g.background = bg;
    // A shape covering the whole label is clipped to the circle too.
    auto filler = qm::test::shapeElement(qm::model::ShapeType::rectangle, {}, QSizeF(40, 40), 10);
    const QImage img = CanvasToImageWidget::render(CaptureDataItem::save({filler}, g, 8));
    ASSERT_EQ(img.size(), QSize(320, 320));
    for (QPoint corner : {QPoint(1, 1), QPoint(318, 1), QPoint(1, 318), QPoint(318, 318)})
        EXPECT_EQ(qAlpha(img.pixel(corner)), 0) << corner.x() << "," << corner.y();
    EXPECT_EQ(QColor(img.pixel(160, 160)), QColor(0x33, 0x66, 0xCC));
    // The print variant leaves the background out.
    const QImage printed = CanvasToImageWidget::render(CaptureDataItem::print({}, g, 0, 8));
    EXPECT_EQ(qAlpha(printed.pixel(160, 160)), 0);
}

TEST(PageRenderer, BackgroundFillAndPicture) {
    auto g = CanvasGeometry::rectangle(QSizeF(40, 20));
    struct Case {
        std::optional<QString> colorHex;
        bool withPicture;
        QColor centre;  // at (20, 10) mm
        QColor side;    // at (2, 10) mm, outside a square picture fitted in the middle
    };
    QImage dot(10, 10, QImage::Format_RGB32);
    dot.fill(Qt::black);
    QByteArray dotPng;
    QBuffer buffer(&dotPng);
    buffer.open(QIODevice::WriteOnly);
    dot.save(&buffer, "PNG");
    const Case cases[] = {
        {QStringLiteral("#FFFF0000"), false, Qt::red, Qt::red},
        {QStringLiteral("not a colour"), false, Qt::white, Qt::white},
        {QStringLiteral("#FFFF0000"), true, Qt::black, Qt::red},
    };
    for (const auto& c : cases) {
        qm::model::CanvasBackground bg;
        bg.colorHex = c.colorHex;
        if (c.withPicture) bg.bytes = dotPng;
        g.background = bg;
        const QImage img = CanvasToImageWidget::render(CaptureDataItem::save({}, g, 10));
        EXPECT_EQ(QColor(img.pixel(200, 100)), c.centre) << c.colorHex->toStdString();
        EXPECT_EQ(QColor(img.pixel(20, 100)), c.side);
    }
    // Without a background nothing is drawn.
    g.background.reset();
    EXPECT_EQ(qAlpha(CanvasToImageWidget::render(CaptureDataItem::save({}, g, 10)).pixel(200, 100)),
              0);
}

TEST(TextPainter, KnockoutLeavesWhiteTextInBlack) {
    auto plain = qm::test::textElement(QStringLiteral("QM 8"), QPointF(5, 5), QSizeF(60, 20), 14);
    auto reversed = plain;
    reversed.reverseWrite = true;
    const auto geometry = CanvasGeometry::rectangle(QSizeF(70, 30));
    IpLabelItem a({plain}, geometry), b({reversed}, geometry);
    const QImage normal = a.previewImage(), knocked = b.previewImage();
    // Inside the box every pixel flips: glyphs white, the rest black.
    int same = 0, total = 0, glyph = 0;
    for (int y = 5 * 8 + 2; y < 25 * 8 - 2; ++y)
        for (int x = 5 * 8 + 2; x < 65 * 8 - 2; ++x) {
            const bool n = qGray(normal.pixel(x, y)) == 0, k = qGray(knocked.pixel(x, y)) == 0;
            same += n == k;
            glyph += n;
            ++total;
        }
    EXPECT_GT(glyph, total / 50);  // there is text
    EXPECT_LT(same, total / 100);
    // Outside the box the page stays white.
    EXPECT_EQ(qm::test::darkPixels(knocked, QRect(0, 0, 560, 5 * 8 - 2)), 0);
}

TEST(PageRenderer, PicturesAreLeftOutOfThePrintImageAndReturnedApart) {
    qm::model::DrawAttributeItem pic;
    pic.id = QStringLiteral("pic");
    pic.editType = qm::model::EditType::picture;
    pic.origin = QPointF(2, 3);
    pic.size = QSizeF(10, 8);
    pic.angle = 90;
    pic.pictureItem = qm::model::KELPictureItem{};
    auto request = CaptureDataItem::print({pic}, CanvasGeometry::rectangle(QSizeF(50, 30)), 0, 8);
    const auto out = CanvasToImageWidget::captureWidgetAndPictures(request);
    ASSERT_EQ(out.pictureItems.size(), 1);
    EXPECT_EQ(out.pictureItems[0].rect, QRectF(2, 3, 10, 8));
    EXPECT_NEAR(out.pictureItems[0].angle, M_PI / 2, 1e-12);
    const QImage page = QImage::fromData(out.canvasImage);
    EXPECT_EQ(page.size(), QSize(400, 240));
    EXPECT_EQ(page.convertToFormat(QImage::Format_ARGB32).pixel(10, 10), 0u);
}

// What the text box shows a text as: each of its line breaks one line feed.
QString asTheBoxShowsIt(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (QChar& c : text)
        if (qm::model::isLineBreak(c)) c = u'\n';
    return text;
}

}  // namespace

// A line of the text box is a line on every drawn road: the canvas, the thumbnail, the print
// page and the print item (preview, print, picture export), in both sizing modes. Each
// drawing equals the drawing of the same text with line feeds where the box shows breaks.
TEST(TextPainter, EveryLineTheTextBoxShowsIsDrawnOnEveryRoad) {
    struct Case {
        const char16_t* text;
        int lines;
    };
    const Case cases[] = {
        {u"Line1\nLine2", 2},
        {u"Line1\r\nLine2", 2},
        {u"Line1\rLine2", 2},
        {u"Line1\u2028Line2", 2},
        {u"Line1\u2029Line2", 2},
        {u"Line1\uFDD0Line2", 2},
        {u"Line1\uFDD1Line2", 2},
        {u"Line1\u2029Line2\u2028Line3\nLine4", 4},
        {u"Line1\u2029\u2029Line2\r\rLine3", 3},
        // The box keeps these on their line.
        {u"Line1\u000BLine2", 1},
        {u"Line1\u000CLine2", 1},
        {u"Line1\u0085Line2", 1},
    };
    constexpr double dpmm = 8;
    const auto geometry = CanvasGeometry::rectangle(QSizeF(50, 40));
    using Road = std::function<QImage(const qm::model::DrawList&)>;
    const std::pair<const char*, Road> roads[] = {
        {"canvas",
         [&](const qm::model::DrawList& items) {
             QImage image(qm::canvas::renderSize(geometry, dpmm),
                          QImage::Format_ARGB32_Premultiplied);
             image.fill(Qt::transparent);
             QPainter p(&image);
             p.setRenderHint(QPainter::Antialiasing);
             p.scale(dpmm, dpmm);
             for (const auto& e : items)
                 CanvasCaseItemWidget::paint(p, e, qm::canvas::ShowItemType::canvas);
             return image;
         }},
        {"thumbnail",
         [&](const qm::model::DrawList& items) {
             return QImage::fromData(
                 CanvasToImageWidget::captureWidget(CaptureDataItem::save(items, geometry, dpmm)));
         }},
        {"print page",
         [&](const qm::model::DrawList& items) {
             auto request = CaptureDataItem::print(items, geometry, 0, dpmm);
             return QImage::fromData(
                 CanvasToImageWidget::captureWidgetAndPictures(request).canvasImage);
         }},
        {"print item",
         [&](const qm::model::DrawList& items) {
             IpLabelItem item(items, geometry);
             item.setDotsPerMm(dpmm);
             return item.previewImage();
         }},
    };
    for (const auto mode : {qm::model::TextCalcMode::scaled, qm::model::TextCalcMode::legacy}) {
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const Case& c = cases[i];
            const QString text = QString::fromUtf16(c.text);
            auto element = [&](const QString& t) {
                auto e = qm::test::textElement(t, {2, 2}, {46, 36}, 3);
                e.textItem->sizeCalcMode = mode;
                return qm::model::DrawList{e};
            };
            for (const auto& [road, draw] : roads) {
                SCOPED_TRACE(std::string(road) + ", mode " + std::to_string(int(mode)) + ", case " +
                             std::to_string(i));
                const QImage drawn = draw(element(text));
                ASSERT_FALSE(drawn.isNull());
                EXPECT_EQ(qm::test::inkLines(drawn), c.lines);
                if (c.lines > 1) {
                    EXPECT_TRUE(drawn == draw(element(asTheBoxShowsIt(text))));
                }
            }
        }
    }
}

// A print page of black elements is thresholded straight from the rendered page; it must give
// the dots that laying the page on white and converting it to grey gives, anti-aliased edges
// included. A coloured element takes that way itself.
TEST(IpLabelItem, PrintDotsEqualThePageLaidOnWhite) {
    using qm::model::CodeEncodingType;
    using qm::model::ShapeType;
    auto reversed = qm::test::textElement(QStringLiteral("Reversed 42"), {4, 40}, {40, 8}, 4);
    reversed.reverseWrite = true;
    auto turned =
        qm::test::shapeElement(ShapeType::ellipse, {50, 30}, {30, 18}, 0.6, QStringLiteral("1,1"));
    turned.angle = 17;
    auto red = qm::test::textElement(QStringLiteral("Red"), {60, 4}, {20, 8}, 5);
    red.color = qm::Color{0xFFD02010u};
    const qm::model::DrawList black{
        qm::test::textElement(QStringLiteral("Small print 0.5 mm"), {3, 3}, {45, 4}, 1.6),
        qm::test::textElement(QStringLiteral("Large Ag"), {3, 10}, {50, 14}, 9),
        reversed,
        qm::test::codeElement(CodeEncodingType::code128, QStringLiteral("QM-0001"), {4, 52},
                              {45, 16}),
        qm::test::codeElement(CodeEncodingType::qrCode, QStringLiteral("https://ex.org"), {60, 50},
                              {18, 18}),
        turned,
        qm::test::shapeElement(ShapeType::roundedRectangle, {1, 1}, {88, 70}, 0.3)};
    qm::model::DrawList coloured = black;
    coloured.push_back(red);
    const auto geometry = CanvasGeometry::rectangle(QSizeF(90.3, 72));
    for (const auto& [name, items] : {std::pair{"black", black}, std::pair{"coloured", coloured}}) {
        for (double dpmm : {8.0, 12.0}) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(dpmm));
            auto request = qm::canvas::CaptureDataItem::print(items, geometry, 0, dpmm);
            const auto page = qm::canvas::CanvasToImageWidget::renderWithPictures(request);
            QImage canvas(qm::canvas::renderSize(geometry, dpmm), QImage::Format_RGB32);
            canvas.fill(Qt::white);
            QPainter painter(&canvas);
            painter.drawImage(0, 0, page.canvasImage);
            painter.end();
            const QImage want = qm::canvas::thresholdImage(canvas);

            IpLabelItem item(items, geometry);
            item.setDotsPerMm(dpmm);
            const QImage got = item.previewImage();
            ASSERT_EQ(got.format(), QImage::Format_Grayscale8);
            ASSERT_EQ(got.size(), want.size());
            int differ = 0;
            int black = 0;
            for (int y = 0; y < got.height(); ++y) {
                for (int x = 0; x < got.width(); ++x) {
                    differ += got.constScanLine(y)[x] != want.constScanLine(y)[x];
                    black += got.constScanLine(y)[x] == 0;
                }
            }
            EXPECT_EQ(differ, 0);
            EXPECT_GT(black, 1000);
        }
    }
}

namespace {

// Black where the grey value is at most 128, cropped to the black pixels' box.
QImage inkCrop(const QImage& image) {
    const QImage g = image.convertToFormat(QImage::Format_Grayscale8);
    QRect box;
    for (int y = 0; y < g.height(); ++y)
        for (int x = 0; x < g.width(); ++x)
            if (g.constScanLine(y)[x] <= 128) box |= QRect(x, y, 1, 1);
    QImage out(box.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < box.height(); ++y)
        for (int x = 0; x < box.width(); ++x)
            out.scanLine(y)[x] = g.constScanLine(box.top() + y)[box.left() + x] <= 128 ? 0 : 255;
    return out;
}

// How differently two cropped inks spread over their width: the share of black pixels in
// each of 32 columns, summed absolute differences (0 the same, 2 nothing in common). Word
// order shows at this scale; anti-aliased edges do not.
double inkSpreadDistance(const QImage& a, const QImage& b) {
    constexpr int kColumns = 32;
    const auto spread = [](const QImage& img) {
        std::vector<double> share(kColumns, 0);
        double total = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.constScanLine(y)[x] == 0) {
                    share[std::size_t(x * kColumns / img.width())] += 1;
                    total += 1;
                }
        for (double& v : share) v = total > 0 ? v / total : 0;
        return share;
    };
    const auto sa = spread(a), sb = spread(b);
    double d = 0;
    for (int i = 0; i < kColumns; ++i) d += std::abs(sa[std::size_t(i)] - sb[std::size_t(i)]);
    return d;
}

// The string as Qt lays it out by itself in the element's font, at the print resolution.
QImage qtLayoutImage(const QString& text, double fontSize, double dpmm, QSize size,
                     std::optional<Qt::LayoutDirection> direction = std::nullopt) {
    const QFont font(qm::model::layoutFont(qm::test::painterStyle(fontSize), fontSize),
                     qm::model::layoutDevice());
    QTextLayout layout(text, font);
    QTextOption option;
    option.setUseDesignMetrics(true);
    if (direction) option.setTextDirection(*direction);
    layout.setTextOption(option);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(dpmm / qm::model::kLayoutPixelsPerUnit, dpmm / qm::model::kLayoutPixelsPerUnit);
    p.setPen(Qt::black);
    layout.draw(&p, QPointF(20, 20));
    return image;
}

// A label typed in Arabic or Hebrew prints in the order it was typed: the paragraph runs
// right to left from its first letter, as Qt lays the same string out on its own, so a Latin
// name inside it stays where it was typed; a line that starts with a Latin word stays left
// to right.
TEST(TextPainter, PrintsEachParagraphInTheDirectionOfItsFirstLetter) {
    constexpr double dpmm = 12, fontSize = 6;
    const auto geometry = CanvasGeometry::rectangle(QSizeF(80, 20));
    const QString texts[] = {QStringLiteral(u"قهوة Arabica 250g"),
                             QStringLiteral(u"קפה Arabica 250g"),
                             QStringLiteral(u"Arabica 250g قهوة")};
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        IpLabelItem item({qm::test::textElement(text, {2, 2}, {76, 14}, fontSize)}, geometry);
        item.setDotsPerMm(dpmm);
        const QImage printed = inkCrop(item.previewImage());
        const QSize size = qm::canvas::renderSize(geometry, dpmm) * 2;
        const QImage own = inkCrop(qtLayoutImage(text, fontSize, dpmm, size));
        EXPECT_NEAR(printed.width(), own.width(), 3);
        EXPECT_LT(inkSpreadDistance(printed, own), 0.15);
        // The other direction puts the Latin name elsewhere; the comparison tells them apart.
        const Qt::LayoutDirection other = text.isRightToLeft() ? Qt::LeftToRight : Qt::RightToLeft;
        EXPECT_GT(
            inkSpreadDistance(printed, inkCrop(qtLayoutImage(text, fontSize, dpmm, size, other))),
            0.3);
    }
}

}  // namespace

// The window's thread paints without decoding: a picture not decoded yet draws nothing while
// its decoding waits on the picture pool, the window's thread goes on answering, and it is
// told once the picture is there, which then draws.
TEST(ElementPainter, TheWindowPaintsWhileAPictureDecodes) {
    qm::test::guiApp();
    QImage dot(8, 8, QImage::Format_RGB32);
    dot.fill(QColor(0, 0, 255));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    dot.save(&buffer, "PNG");
    png += "painters_test";  // bytes of their own: never in the cache before
    qm::model::DrawAttributeItem e;
    e.editType = qm::model::EditType::picture;
    e.size = QSizeF(10, 10);
    qm::model::KELPictureItem picture;
    picture.imageModel.afterDitherImageModel = rj::models::RjFileImage{.fileBytes = png};
    e.pictureItem = picture;
    auto paintNow = [&] {
        QImage out(10, 10, QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::white);
        QPainter p(&out);
        const qm::canvas::ShownPicturesScope shown;
        qm::canvas::ShowPictureWidget::paint(p, e);
        p.end();
        return QColor(out.pixel(5, 5));
    };
    int told = 0;
    const int listener = qm::canvas::addPictureShownListener([&] { ++told; });
    {
        qm::test::PicturePoolGate gate;
        ASSERT_TRUE(gate.holding());
        EXPECT_EQ(paintNow(), QColor(Qt::white));
        bool answered = false;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&] { answered = true; }, Qt::QueuedConnection);
        ASSERT_TRUE(qm::test::pumpUntil([&] { return answered; }));
        EXPECT_EQ(told, 0);
        EXPECT_EQ(paintNow(), QColor(Qt::white));  // asked again: one decoding still
        gate.release();
        ASSERT_TRUE(qm::test::pumpUntil([&] { return told > 0; }));
    }
    EXPECT_EQ(told, 1);
    EXPECT_EQ(paintNow(), QColor(0, 0, 255));
    qm::canvas::removePictureShownListener(listener);
}
