// Workbench pictures as print pages: dithered again at another resolution from the same
// picture, and shown on their label at the place the printer puts them.

#include "print_job/ip_image_item.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QThreadPool>

#include "ribbonjet/dithers/error_diffusion/error_diffusion_dithers.h"
#include "support/await_task.h"
#include "support/gui_app.h"

using namespace qm;
using namespace qm::print;

namespace {

rj::models::RjFileImage ipImageItemPng(QSize size, QColor colour) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    EXPECT_TRUE(img.save(&buf, "PNG"));
    return {bytes, size.width(), size.height(), rj::models::RjFileImageType::png};
}

QSize ipImageItemDithered(IpBaseItem& item) {
    qm::test::Running<rj::dithers::ImageAfterDither> run(item.ditherResultAsync());
    const auto& r = run.wait();
    EXPECT_TRUE(r.finished);
    if (r.error) {
        try {
            std::rethrow_exception(r.error);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        return {};
    }
    return QSize(r.value->width(), r.value->height());
}

// The picture stays with the item: each resolution the preview asks for dithers it afresh.
TEST(IpImageItemTest, APictureIsDitheredAgainAtEachResolution) {
    qm::test::guiApp();
    const rj::models::RjFileImage picture = ipImageItemPng({200, 100}, Qt::darkGray);
    IpImageItem item(picture, model::CanvasGeometry::rectangle(QSizeF(60, 40)),
                     std::make_shared<rj::dithers::StandardDither>(128), ImageBoxFit::containCenter,
                     8);
    // 60 x 30 mm on the label.
    const struct {
        int dpi;
        QSize size;
    } steps[] = {{8, {480, 240}}, {12, {720, 360}}, {8, {480, 240}}};
    for (const auto& step : steps) {
        item.setDpi(step.dpi);
        EXPECT_EQ(ipImageItemDithered(item), step.size) << step.dpi;
        EXPECT_EQ(item.image().fileBytes, picture.fileBytes) << step.dpi;
    }
    QThreadPool::globalInstance()->waitForDone();
}

// A page smaller than its label lands on white paper at its offset, clipped to the paper; a
// page of the label's size is shown as it is.
TEST(IpImageItemTest, APageIsShownAtItsPlaceOnTheLabel) {
    qm::test::guiApp();
    const model::CanvasGeometry label = model::CanvasGeometry::rectangle(QSizeF(60, 40));
    const struct {
        QSize page;
        QPointF offsetMm;
        int dpi;
        QRect ink;  // where the black page lies on the label
    } cases[] = {
        {{480, 240}, {0, 5}, 8, {0, 40, 480, 240}},
        {{240, 320}, {15, 0}, 8, {120, 0, 240, 320}},
        {{360, 480}, {15, 0}, 12, {180, 0, 360, 480}},
        {{300, 320}, {40, 0}, 8, {320, 0, 160, 320}},  // past the right edge: clipped
        {{480, 320}, {0, 0}, 8, {0, 0, 480, 320}},
    };
    for (const auto& c : cases) {
        QImage page(c.page, QImage::Format_Grayscale8);
        page.fill(0);
        model::ImagePrintItemParams params;
        params.printOffsetOnPaperInMM = c.offsetMm;
        params.printSizeOnPaperInMM = QSizeF(c.page) / c.dpi;
        const QImage shown = pictureOnLabel(page, label, params, c.dpi);
        ASSERT_EQ(shown.size(), QSize(60 * c.dpi, 40 * c.dpi)) << c.page.width();
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                const int expected = c.ink.contains(x, y) ? 0 : 255;
                if (qGray(shown.pixel(x, y)) != expected) {
                    ADD_FAILURE() << "page " << c.page.width() << " at " << x << "," << y;
                    return;
                }
            }
        }
    }
}

}  // namespace
