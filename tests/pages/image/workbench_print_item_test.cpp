// Workbench items as print pages: each page prints its own picture prepared and dithered at
// the printer's resolution (compared with the picture dithered there directly), and a result
// the workbench made is printed only when it was made for the settings on screen.

#include "pages/image/workbench_print_item.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QThreadPool>
#include <map>
#include <opencv2/core.hpp>

#include "core/settings/storage_service.h"
#include "element_model/pictures/image_print_render.h"
#include "pages/image/image_workbench_page.h"
#include "print_job/print_job_test_support.h"
#include "print_job/print_progress_bloc.h"
#include "ribbonjet/dithers/codec/picture_jobs.h"
#include "ribbonjet/dithers/error_diffusion/error_diffusion_dithers.h"
#include "ribbonjet/dithers/filters/adaptive_filters.h"
#include "support/await_task.h"
#include "support/black_runs.h"
#include "support/widget_app.h"

namespace qm::pages {
// Named, not anonymous: the tests of this executable are compiled in batches.
namespace print_item_test {

using qm::test::blackRuns;

using rj::models::RjFileImage;

const bool kAppForWorkbenchPrintItemTest = (qm::test::widgetApp(), true);

RjFileImage pngOf(const QImage& img) {
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    EXPECT_TRUE(img.save(&buf, "PNG"));
    return {bytes, img.width(), img.height(), rj::models::RjFileImageType::png};
}

// Black bars 2, 3 and 4 pixels wide with gaps as wide, repeated across.
QImage bars(QSize size) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::white);
    int x = 0;
    for (int i = 0; x < size.width(); ++i) {
        const int w = 2 + i % 3;
        for (int dx = 0; dx < w && x + dx < size.width(); ++dx)
            for (int y = 0; y < size.height(); ++y) img.setPixel(x + dx, y, qRgb(0, 0, 0));
        x += 2 * w;
    }
    return img;
}

// Black on the left to white on the right.
QImage ramp(QSize size) {
    QImage img(size, QImage::Format_RGB32);
    for (int x = 0; x < size.width(); ++x) {
        const int g = 255 * x / (size.width() - 1);
        for (int y = 0; y < size.height(); ++y) img.setPixel(x, y, qRgb(g, g, g));
    }
    return img;
}

QImage grey(QSize size, int level) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(QColor(level, level, level));
    return img;
}

cv::Mat printed(print::IpBaseItem& item) {
    qm::test::Running<rj::dithers::ImageAfterDither> running(item.ditherResultAsync());
    const auto& r = running.wait();
    EXPECT_TRUE(r.finished);
    if (r.error) {
        try {
            std::rethrow_exception(r.error);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        return {};
    }
    return r.value->mat();
}

// The picture dithered directly, as the printer's resolution wants it.
cv::Mat direct(const rj::dithers::DitherAlg& alg, const RjFileImage& image, const DitherSettings& s,
               int dpm) {
    model::ImagePrintRequest request;
    request.image = image;
    request.dotsPerMM = dpm;
    request.fit = s.imageBoxFit;
    request.paperSizeMm = QSizeF(s.geometry.width, s.geometry.height);
    if (s.isPdf) {
        request.cropBorderOptions = s.cropBorderOptions();
        request.rotateOptions = s.rotateOptions;
    }
    return model::renderImageForPrintSync(alg, request).ditherResult.mat();
}

int differing(const cv::Mat& a, const cv::Mat& b) {
    if (a.size() != b.size() || a.type() != b.type()) return -1;
    return cv::countNonZero(a != b);
}

class WorkbenchPrintItemTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        core::StorageService::instance().open(dir.filePath("settings.json"));
    }
    void TearDown() override { QThreadPool::globalInstance()->waitForDone(); }
    void settle(ImageState& s) {
        qm::test::pumpUntil([&] {
            if (s.isLoading()) return false;
            for (const auto& item : s.items())
                if (!item.currentResult) return false;
            return true;
        });
    }
    QTemporaryDir dir;
};

// 50 x 30 mm filled by a picture of 600 x 360 pixels: at 12 dots a millimetre every page is
// exactly its picture dithered at 12 (bars keep 2, 3 and 4 dots), whatever the workbench
// dithered at 8; back at 8 the workbench's own result is printed without dithering again.
TEST_F(WorkbenchPrintItemTest, EachPageIsItsPictureDitheredAtThePrinterResolution) {
    const struct {
        const char* name;
        QImage picture;
    } pictures[] = {{"bars", bars({600, 360})}, {"ramp", ramp({600, 360})}};
    for (int id : {2, 1, 0}) {
        for (const auto& p : pictures) {
            SCOPED_TRACE(std::string(p.name) + " effect " + std::to_string(id));
            ImageState state(ImageConfig::picture());
            state.applyPaperSize(QSizeF(50, 30));
            state.setImageBoxFit(ImageBoxFit::fill);
            state.selectDitherAlg(effectAlg(id));
            const RjFileImage image = pngOf(p.picture);
            EXPECT_TRUE(qm::test::runToEnd(state.addImages({image})));
            settle(state);
            ASSERT_EQ(state.items().size(), 1);
            const auto items = workbenchPrintItems(state);
            ASSERT_EQ(items.size(), 1);
            WorkbenchPrintItem& item = *items.front();
            ASSERT_TRUE(item.reusedResult().has_value());
            EXPECT_EQ(item.printParams().printSizeOnPaperInMM, QSizeF(50, 30));

            item.setDpi(12);
            const cv::Mat at12 = printed(item);
            const cv::Mat expected = direct(*effectAlg(id), image, state.settings(), 12);
            ASSERT_EQ(expected.cols, 600);
            EXPECT_EQ(differing(at12, expected), 0);
            EXPECT_EQ(item.printParams().printSizeOnPaperInMM, QSizeF(50, 30));
            if (id == 2 && std::string(p.name) == "bars") {
                const std::vector<int> runs = blackRuns(at12, 180);
                ASSERT_GE(runs.size(), 3u);
                EXPECT_EQ(std::vector<int>(runs.begin(), runs.begin() + 3),
                          (std::vector<int>{2, 3, 4}));
            }

            item.setDpi(8);
            const cv::Mat at8 = printed(item);
            EXPECT_EQ(at8.data, state.items().front().currentResult->afterDither.mat().data);
        }
    }
}

// "Print" right after a change: no page takes a result of the old settings, each is dithered
// with the settings on screen; once the workbench has caught up its results are reused. A
// label turned round at the same size is not the label the results were made for.
TEST_F(WorkbenchPrintItemTest, OnlyAResultOfTheSettingsOnScreenIsPrinted) {
    ImageState& state = ImageWorkbenchPage::sharedState(ImageFromType::picture);
    state.close();
    state.setDitherer(ImageState::defaultDitherer());
    ImageWorkbenchPage page(ImageFromType::picture);
    state.applyOnlyPaperShaperType(model::CanvasShape::rectangle);
    state.applyPaperSize(QSizeF(40, 40));
    state.setImageBoxFit(ImageBoxFit::fill);
    const std::vector<RjFileImage> images = {pngOf(grey({320, 320}, 150)), pngOf(ramp({320, 320}))};
    EXPECT_TRUE(qm::test::runToEnd(state.addImages(images)));
    settle(state);
    auto pagesOf = [&] {
        std::vector<std::shared_ptr<WorkbenchPrintItem>> out;
        for (const QVariant& v : page.printItems()) {
            out.push_back(std::dynamic_pointer_cast<WorkbenchPrintItem>(
                v.value<std::shared_ptr<print::IpBaseItem>>()));
            EXPECT_TRUE(out.back());
        }
        return out;
    };

    const struct {
        const char* change;
        std::function<void()> apply;
    } changes[] = {
        {"B/W", [&] { state.selectDitherAlg(effectAlg(1)); }},
        {"threshold",
         [&] { state.updateDitherParam(state.ditherAlg().getAlgParams()[0].copyWith(90)); }},
        {"size", [&] { state.applyPaperSize(QSizeF(40, 30)); }},
        {"fit", [&] { state.setImageBoxFit(ImageBoxFit::containCenter); }},
        {"round",
         [&] {
             state.applyPaperSize(QSizeF(30, 30));
             settle(state);
             state.applyOnlyPaperShaperType(model::CanvasShape::circle);
         }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.change);
        c.apply();
        const DitherSettings now = state.settings();
        const auto pages = pagesOf();
        ASSERT_EQ(pages.size(), images.size());
        for (std::size_t i = 0; i < pages.size(); ++i) {
            ASSERT_TRUE(pages[i]);
            EXPECT_FALSE(pages[i]->reusedResult().has_value()) << i;
            EXPECT_EQ(differing(printed(*pages[i]), direct(state.ditherAlg(), images[i], now, 8)),
                      0)
                << i;
        }
        settle(state);
        if (std::string(c.change) == "round") continue;
        for (const auto& p : pagesOf()) EXPECT_TRUE(p->reusedResult().has_value());
    }
    // The page's state is shared: it goes back to a plain label.
    state.applyOnlyPaperShaperType(model::CanvasShape::rectangle);
    state.setImageBoxFit(ImageBoxFit::containCenter);
    state.close();
}

// A dither that waits for `gate` first when `held`.
QCoro::Task<ImageDitherResult> gatedDither(ImageState::Ditherer own, Pending<void> gate, bool held,
                                           RjFileImage image, DitherSettings s) {
    if (held) co_await gate;
    auto dithering = own(std::move(image), std::move(s));
    co_return co_await std::move(dithering);
}

// Lets whatever the job's drawings started end, and what that starts in turn.
void quiesce() {
    for (int i = 0; i < 20; ++i) {
        rj::dithers::picturePool().waitForDone();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// A job to a printer that takes other dots draws each page there once, a few pages ahead of
// the one being sent, and only there: the sender that reaches a page still being drawn ahead
// waits for that drawing, and the page sent is that drawing.
TEST_F(WorkbenchPrintItemTest, AJobDrawsEachPageAtThePrintersDotsOnceAhead) {
    ImageState state(ImageConfig::picture());
    state.applyPaperSize(QSizeF(50, 30));
    state.setImageBoxFit(ImageBoxFit::fill);
    std::vector<RjFileImage> images;
    for (int i = 0; i < 5; ++i) images.push_back(pngOf(grey({300, 180}, 40 + 40 * i)));
    EXPECT_TRUE(qm::test::runToEnd(state.addImages(images)));
    settle(state);
    // Dithers counted by the dots they were asked for; the second page's waits for the gate.
    auto dithers = std::make_shared<std::map<double, int>>();
    Pending<void> gate;
    const ImageState::Ditherer own = state.ditherer();
    state.setDitherer(
        [own, dithers, gate, second = images[1].fileBytes](RjFileImage image, DitherSettings s) {
            ++(*dithers)[s.dotsPerMM];
            const bool held = image.fileBytes == second;
            return gatedDither(own, gate, held, std::move(image), std::move(s));
        });
    const auto items = workbenchPrintItems(state);
    const std::size_t pages = images.size();
    ASSERT_EQ(std::size_t(items.size()), pages);

    const double at = 300 / 25.4;
    auto connection = std::make_shared<print::test::FakeConnection>();
    connection->pageDots = at;
    connection->holdTransfers = true;
    std::vector<print::PrintTaskModel> tasks;
    for (const auto& item : items) {
        print::PrintTaskModel t;
        t.printerSetting.paperWidth = 50;
        t.printerSetting.paperHeight = 30;
        t.imagePrintPreviewModel = item;
        tasks.push_back(t);
    }
    print::PrintProgressBloc::Options o;
    o.connection = [connection] { return connection; };
    o.stopPrinterStateListening = [] {};
    o.renderAhead = 3;
    auto bloc = std::make_unique<print::PrintProgressBloc>(std::move(tasks), o);
    const auto drawnAt = [&dithers, at] { return dithers->count(at) ? dithers->at(at) : 0; };
    const auto release = [&connection] {
        connection->held.back().add({rj::enums::ProgressType::writeToPrinter, 100, 10});
        connection->held.back().close();
    };

    // The first page goes out while the next two are drawn ahead, side by side.
    ASSERT_TRUE(
        qm::test::pumpUntil([&] { return connection->held.size() == 1 && drawnAt() >= 3; }));
    quiesce();
    EXPECT_EQ(drawnAt(), 3);
    // The sender reaches the second page while it is still being drawn: it waits for that
    // drawing instead of starting its own, and only the page now in reach starts.
    release();
    ASSERT_TRUE(qm::test::pumpUntil([&] { return bloc->state().currentTaskIndex == 1; }));
    quiesce();
    EXPECT_EQ(connection->held.size(), 1u);
    EXPECT_EQ(drawnAt(), 4) << "the sender drew a page already being drawn";
    gate.complete();
    ASSERT_TRUE(
        qm::test::pumpUntil([&] { return connection->held.size() == 2 && drawnAt() >= 4; }));
    quiesce();
    // Three distinct pages from the one being sent, and no further.
    EXPECT_EQ(drawnAt(), 4);
    for (std::size_t sent = 2; sent <= pages; ++sent) {
        release();
        if (sent < pages) {
            ASSERT_TRUE(qm::test::pumpUntil([&] { return connection->held.size() == sent + 1; }));
        }
    }
    ASSERT_EQ(connection->images.size(), pages);
    EXPECT_EQ(drawnAt(), int(pages)) << "a page drawn twice at the printer's dots";
    for (std::size_t i = 0; i < pages; ++i) {
        SCOPED_TRACE(i);
        qm::test::Running<std::optional<rj::dithers::ImageAfterDither>> again(
            items[qsizetype(i)]->ditherResultAtAsync(at));
        const auto& r = again.wait();
        ASSERT_TRUE(r.value && *r.value);
        EXPECT_EQ(connection->images[i].mat().cols, std::lround(50 * at));
        EXPECT_EQ(differing(connection->images[i].mat(), (*r.value)->mat()), 0);
    }
    // A page's drawing is let go once the page is sent: asked again after the job, each page
    // is drawn anew, dot for dot as it was sent.
    EXPECT_EQ(drawnAt(), 2 * int(pages));
    // Placed by the workbench's own results, no page was also made at the model's own dots,
    // which the printer never gets.
    for (const auto& item : items) EXPECT_FALSE(item->isDitherDone());
    bloc.reset();
}

// Pages never dithered (labels right after an FNSKU cut) are prepared like any other: white
// border, turn and fit, at the printer's resolution, never handed over as they are.
TEST_F(WorkbenchPrintItemTest, ANeverDitheredPdfPageIsPreparedForThePrint) {
    ImageState state(ImageConfig::pdf());
    state.applyPaperSize(QSizeF(60, 30));
    // A tall page with a wide white border: cropped, then turned to lie along the label.
    QImage tall(300, 500, QImage::Format_RGB32);
    tall.fill(Qt::white);
    for (int y = 60; y < 440; ++y)
        for (int x = 40; x < 260; ++x)
            tall.setPixel(x, y, (x / 7 + y / 5) % 2 ? qRgb(0, 0, 0) : qRgb(120, 120, 120));
    const RjFileImage page = pngOf(tall);
    ImageContentItem item = ImageContentItem::make(page, state.settings());
    state.replaceItems({item});
    const auto items = workbenchPrintItems(state);
    ASSERT_EQ(items.size(), 1);
    WorkbenchPrintItem& printedPage = *items.front();
    EXPECT_FALSE(printedPage.reusedResult().has_value());
    for (int dpm : {12, 8}) {
        SCOPED_TRACE(dpm);
        printedPage.setDpi(dpm);
        const cv::Mat got = printed(printedPage);
        const DitherSettings s = state.settings();
        ASSERT_TRUE(s.isAi);
        const cv::Mat expected = direct(*s.ditherAlg, page, s, dpm);
        EXPECT_EQ(differing(got, expected), 0);
        // Turned: wider than high, placed by its own proportions.
        EXPECT_GT(got.cols, got.rows);
        const QSizeF onPaper = printedPage.printParams().printSizeOnPaperInMM;
        EXPECT_NEAR(onPaper.width() / onPaper.height(), double(got.cols) / got.rows, 0.02);
    }
    state.close();
}

}  // namespace print_item_test
}  // namespace qm::pages
