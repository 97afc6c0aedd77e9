// The program's page renderer behind print items: the page at the printer's dots per
// millimetre, thresholded, with what the painters draw.
#include "print_job/canvas_page_renderer.h"

#include <gtest/gtest.h>

#include <QImage>

#include "../canvas_kit/painter_fixtures.h"
#include "support/await_task.h"
#include "support/gui_app.h"

using namespace qm;

TEST(CanvasPageRenderer, RendersTheLabelAtThePrintersResolution) {
    test::guiApp();
    auto list = std::make_shared<model::DrawList>();
    list->push_back(
        test::shapeElement(model::ShapeType::rectangle, QPointF(5, 5), QSizeF(20, 10), 2));
    for (int dpmm : {8, 12}) {
        print::LabelPageRequest r{list, model::CanvasGeometry::rectangle({40.1, 30}), 0, dpmm};
        const auto rendered = test::awaitTask(print::canvasPageRenderer()(r));
        ASSERT_TRUE(rendered.value);
        const QImage page = QImage::fromData(*rendered.value, "PNG");
        ASSERT_FALSE(page.isNull());
        EXPECT_EQ(page.size(), QSize(int(std::ceil(40.1 * dpmm)), 30 * dpmm));
        // The rectangle's border prints black; its inside and the margin stay white.
        EXPECT_GT(test::darkPixels(page, QRect(6 * dpmm, 9 * dpmm, 2 * dpmm, 2 * dpmm)), 0);
        EXPECT_EQ(qGray(page.pixel(15 * dpmm, 10 * dpmm)), 255);
        EXPECT_EQ(qGray(page.pixel(2, 2)), 255);
    }
    print::LabelPageRequest empty{nullptr, model::CanvasGeometry::rectangle({40, 30}), 0, 8};
    EXPECT_TRUE(test::awaitTask(print::canvasPageRenderer()(empty)).error);
}
