// The program's page renderer behind print items: the page at the printer's dots per
// millimetre, thresholded, with what the painters draw.
#include "print_job/canvas_page_renderer.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QThread>
#include <map>

#include "../canvas_kit/painter_fixtures.h"
#include "canvas_kit/canvas_snapshots.h"
#include "canvas_kit/ip_label_item.h"
#include "element_model/items/kel_picture_item.h"
#include "print_job/ip_base_item.h"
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
        const QImage& page = *rendered.value;
        ASSERT_EQ(page.format(), QImage::Format_Grayscale8);
        EXPECT_EQ(page.size(), QSize(int(std::ceil(40.1 * dpmm)), 30 * dpmm));
        // The rectangle's border prints black; its inside and the margin stay white.
        EXPECT_GT(test::darkPixels(page, QRect(6 * dpmm, 9 * dpmm, 2 * dpmm, 2 * dpmm)), 0);
        EXPECT_EQ(qGray(page.pixel(15 * dpmm, 10 * dpmm)), 255);
        EXPECT_EQ(qGray(page.pixel(2, 2)), 255);
    }
    print::LabelPageRequest empty{nullptr, model::CanvasGeometry::rectangle({40, 30}), 0, 8};
    EXPECT_TRUE(test::awaitTask(print::canvasPageRenderer()(empty)).error);
}

// A label item hands its rendered page to the dither without encoding it: the result is the
// one the page's PNG bytes give through the algorithm's bytes entry, whatever the renderer's
// format and size.
TEST(CanvasPageRenderer, ThePageReachesTheDitherAsItsPngBytesWould) {
    test::guiApp();
    struct Case {
        const char* name;
        QImage::Format format;
        QSize size;  // empty: the paper's size in dots
    };
    const Case cases[] = {{"grey at paper size", QImage::Format_Grayscale8, {}},
                          {"colour at paper size", QImage::Format_RGB32, {}},
                          {"grey, smaller than the paper", QImage::Format_Grayscale8, {150, 97}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const print::LabelPageRenderer renderer =
            [c](print::LabelPageRequest r) -> QCoro::Task<QImage> {
            const QSize size = c.size.isEmpty() ? QSize(print::dotsFor(r.geometry.width, r.dpi),
                                                        print::dotsFor(r.geometry.height, r.dpi))
                                                : c.size;
            QImage page(size, c.format);
            for (int y = 0; y < size.height(); ++y) {
                for (int x = 0; x < size.width(); ++x) {
                    const int v = (x * 7 + y * 3) % 256;
                    page.setPixelColor(x, y, QColor(v, (v * 5) % 256, 255 - v));
                }
            }
            co_return page;
        };
        print::IpLabelItem item(std::make_shared<model::DrawList>(),
                                model::CanvasGeometry::rectangle({25.3, 17}), renderer);
        item.setDpi(12);
        const auto direct = test::awaitTask(item.ditherResultAsync());
        ASSERT_TRUE(direct.value);
        const auto png = test::awaitTask(item.oriImageBeforeDitherAsync(0));
        ASSERT_TRUE(png.value);
        const rj::dithers::ImageAfterDither viaBytes =
            item.ditherAlg()->ditherImageBytes(*png.value, QSizeF(25.3, 17), 12);
        const cv::Mat& got = direct.value->mat();
        ASSERT_EQ(got.size(), cv::Size(304, 204));
        ASSERT_EQ(got.size(), viaBytes.mat().size());
        EXPECT_EQ(cv::norm(got, viaBytes.mat(), cv::NORM_INF), 0);
        EXPECT_GT(cv::countNonZero(got), 0);
        EXPECT_LT(cv::countNonZero(got), int(got.total()));
    }
}

// With the developer snapshots wanted, a print render leaves the page without its pictures
// ("preview_canvas", transparent where a picture goes) and the print canvas before the
// threshold ("label_canvas": grey, the picture pasted); while none is wanted it leaves nothing
// and prints the same dots.
TEST(CanvasPageRenderer, LeavesThePageAndTheLabelCanvasAsSnapshotsWhenWanted) {
    test::guiApp();
    QImage black(40, 40, QImage::Format_Grayscale8);
    black.fill(0);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(black.save(&buffer, "PNG"));
    model::DrawAttributeItem picture;
    picture.editType = model::EditType::picture;
    picture.origin = QPointF(25, 15);
    picture.size = QSizeF(10, 10);
    model::KELPictureItem payload;
    payload.imageModel.originImageModel = payload.imageModel.editImageModel =
        rj::models::RjFileImage{png, 40, 40, rj::models::RjFileImageType::png};
    picture.pictureItem = payload;
    auto list = std::make_shared<model::DrawList>();
    list->push_back(
        test::shapeElement(model::ShapeType::rectangle, QPointF(5, 5), QSizeF(15, 10), 2));
    list->push_back(picture);

    bool wanted = false;
    std::map<QString, QImage> saved;
    int calls = 0;
    canvas::CanvasSnapshots::install({.wanted = [&] { return wanted; },
                                      .save =
                                          [&](QByteArray bytes, QString name) {
                                              ++calls;
                                              saved[name] = QImage::fromData(bytes, "PNG");
                                          }});
    auto render = [&] {
        print::LabelPageRequest r{list, model::CanvasGeometry::rectangle({40, 30}), 0, 8};
        auto rendered = test::awaitTask(print::canvasPageRenderer()(r));
        EXPECT_TRUE(rendered.value);
        return rendered.value ? *rendered.value : QImage();
    };
    const QImage quiet = render();
    EXPECT_EQ(calls, 0);
    wanted = true;
    const QImage loud = render();
    canvas::CanvasSnapshots::install({});
    EXPECT_EQ(loud, quiet);
    ASSERT_EQ(saved.size(), 2u);
    const QImage page = saved[QStringLiteral("preview_canvas")];
    const QImage label = saved[QStringLiteral("label_canvas")];
    ASSERT_EQ(page.size(), QSize(320, 240));
    ASSERT_EQ(label.size(), QSize(320, 240));
    EXPECT_TRUE(label.isGrayscale());
    // The shape's border on both; the picture's middle only on the label canvas.
    EXPECT_GT(test::darkPixels(label, QRect(6 * 8, 9 * 8, 2 * 8, 2 * 8)), 0);
    EXPECT_EQ(qAlpha(page.pixel(30 * 8, 20 * 8)), 0);
    EXPECT_LT(qGray(label.pixel(30 * 8, 20 * 8)), 128);
    EXPECT_EQ(qGray(label.pixel(2, 2)), 255);
    // The printed dots are the label canvas thresholded.
    EXPECT_EQ(canvas::thresholdImage(label), quiet.convertToFormat(QImage::Format_Grayscale8));
}

// A page at a printer's dots is painted on a worker, never on the window's thread: the print
// canvas reaches the snapshot sink on the thread that painted it.
TEST(CanvasPageRenderer, PaintsOffTheWindowsThread) {
    test::guiApp();
    std::vector<QThread*> painters;
    canvas::CanvasSnapshots::install(
        {[] { return true; },
         [&painters](QByteArray, QString) { painters.push_back(QThread::currentThread()); }});
    auto list = std::make_shared<model::DrawList>();
    list->push_back(
        test::shapeElement(model::ShapeType::rectangle, QPointF(5, 5), QSizeF(20, 10), 2));
    for (const std::optional<double> dots : {std::optional<double>(), std::optional(23.622)}) {
        print::LabelPageRequest r{list, model::CanvasGeometry::rectangle({50, 30}), 0, 8, dots};
        const auto rendered = test::awaitTask(print::canvasPageRenderer()(r));
        ASSERT_TRUE(rendered.value);
        EXPECT_EQ(rendered.value->width(), int(std::ceil(50 * dots.value_or(8) - 1e-9)));
    }
    canvas::CanvasSnapshots::install({});
    ASSERT_FALSE(painters.empty());
    for (QThread* t : painters) {
        EXPECT_NE(t, QCoreApplication::instance()->thread());
        EXPECT_NE(t, nullptr);
    }
}
