// The hatch over bound elements: its lines, its clipping and its independence of position.

#include "canvas_kit/excel_binding_mark.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "support/gui_app.h"

using qm::canvas::ExcelBindingMarkWidget;

namespace {

// The comma expression runs guiApp() during static initialisation, before gtest enters a test
// body, and leaves the constant true.
const bool kGuiForExcelBindingMarkTest = (qm::test::guiApp(), true);

TEST(ExcelBindingMark, LinesRiseAt45DegreesOnePixelApart) {
    struct Case {
        QSizeF box;
        // For the 3 x 2 box the starts are -2, -1, 0, 1 and 2, so five lines; 2.5 x 1.5 starts at
        // -1.5 and gives four.
        qsizetype count;  // x = -h … < w in steps of 1
        QLineF first, last;
    };
    const Case cases[] = {
        {{3, 2}, 5, {-2, 2, 0, 0}, {2, 2, 4, 0}},
        {{1, 1}, 2, {-1, 1, 0, 0}, {0, 1, 1, 0}},
        {{2.5, 1.5}, 4, {-1.5, 1.5, 0, 0}, {1.5, 1.5, 3, 0}},
        {{0, 5}, 0, {}, {}},
        {{5, 0}, 0, {}, {}},
        {{-3, 4}, 0, {}, {}},
    };
    for (const Case& c : cases) {
        const QList<QLineF> lines = ExcelBindingMarkWidget::hatchLines(c.box);
        ASSERT_EQ(lines.size(), c.count) << c.box.width() << "x" << c.box.height();
        // An empty or negative box yields no lines, and first() and last() must not be called on
        // an empty list.
        if (!c.count) continue;
        EXPECT_EQ(lines.first(), c.first);
        EXPECT_EQ(lines.last(), c.last);
        for (const QLineF& l : lines) {
            EXPECT_DOUBLE_EQ(l.dx(), c.box.height());
            // Qt's y axis points down, so a rising line has a negative dy.
            EXPECT_DOUBLE_EQ(l.dy(), -c.box.height());
        }
    }
}

// The opaque white ground lets a pixel the hatch leaves alone compare equal to white.
QImage render(QPointF at, QSizeF box, QSize canvas = {80, 60}) {
    QImage img(canvas, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    ExcelBindingMarkWidget::paint(p, QRectF(at, box));
    return img;
}

TEST(ExcelBindingMark, FaintInsideTheBoxAndNothingOutside) {
    const QImage img = render({10, 10}, {30, 20});
    int touched = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            const bool inside = x >= 10 && x < 40 && y >= 10 && y < 30;
            if (!inside) {
                // Lines start up to a box height left of the box, so a missing clip would show
                // here.
                ASSERT_EQ(c, QColor(Qt::white)) << x << "," << y;
                continue;
            }
            // 15 % of a mid grey over white never goes darker than about 230.
            EXPECT_GE(c.red(), 225) << x << "," << y;
            if (c != QColor(Qt::white)) ++touched;
        }
    // More than 300 of the 600 pixels inside must be tinted, so an empty drawing fails.
    EXPECT_GT(touched, 30 * 20 / 2);
}

TEST(ExcelBindingMark, SameDrawingForTheSameSizeWherever) {
    const QImage a = render({0, 0}, {24, 16}, {24, 16});
    // The offset is in whole pixels, so antialiasing falls alike in both, and the crop matches the
    // first image's size.
    const QImage b = render({17, 9}, {24, 16}, {60, 40}).copy(17, 9, 24, 16);
    EXPECT_EQ(a, b);
}

}  // namespace
