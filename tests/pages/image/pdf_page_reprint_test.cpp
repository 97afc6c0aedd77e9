// PDF pages printed at a resolution other than the workbench's: drawn again from their file at
// the size the print needs and dithered there, with the crop, white border and turn of the
// workbench kept; a file that changed since it was opened prints the imported page.

#include "pages/image/pdf_page_reprint.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLinearGradient>
#include <QTemporaryDir>
#include <QThreadPool>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "core/settings/storage_service.h"
#include "element_model/pictures/image_print_render.h"
#include "pages/image/image_workbench_page.h"
#include "pages/image/workbench_print_item.h"
#include "ribbonjet/dithers/codec/cv_image_utils.h"
#include "ribbonjet/dithers/codec/picture_codec.h"
#include "ribbonjet/dithers/error_diffusion/error_diffusion_dithers.h"
#include "ribbonjet/dithers/filters/adaptive_filters.h"
#include "ribbonjet/dithers/pdf/pdf_engine_protocol.h"
#include "ribbonjet/dithers/pdf/pdf_fixtures.h"
#include "ribbonjet/dithers/pdf/pdf_utils.h"
#include "support/await_task.h"
#include "support/black_runs.h"
#include "support/outside_tool.h"
#include "support/widget_app.h"

namespace qm::pages {
// Named, not anonymous: the tests of this executable are compiled in batches.
namespace pdf_reprint_test {

using qm::test::blackRuns;

namespace fx = rj::dithers::test_support;
using rj::models::RjFileImage;

const bool kAppForPdfReprintTest = (qm::test::widgetApp(), true);

using qm::test::awaitValue;

cv::Mat printed(print::IpBaseItem& item) {
    try {
        return awaitValue(item.ditherResultAsync()).mat();
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
        return {};
    }
}

int differing(const cv::Mat& a, const cv::Mat& b) {
    if (a.size() != b.size() || a.type() != b.type()) return -1;
    return cv::countNonZero(a != b);
}

double darkShare(const cv::Mat& m) {
    return m.empty() ? -1 : 1.0 - double(cv::countNonZero(m)) / double(m.total());
}

// The mean grey difference of two pictures of one size taken in blocks of a millimetre at 12
// dots a millimetre: where their content lies, not their dots.
double blockDifference(const cv::Mat& a, const cv::Mat& b) {
    if (a.size() != b.size()) return 255;
    const cv::Size blocks(std::max(1, a.cols / 12), std::max(1, a.rows / 12));
    cv::Mat sa, sb;
    cv::resize(a, sa, blocks, 0, 0, cv::INTER_AREA);
    cv::resize(b, sb, blocks, 0, 0, cv::INTER_AREA);
    return cv::mean(cv::abs(sa - sb))[0];
}

// Bars of 2, 3 and 4 twelfths of a millimetre with gaps as wide across the top half of the
// page at `at`, a ramp from black to white across the bottom half.
void barsAndRamp(QPainter& p, QRectF at) {
    p.fillRect(fx::mm(at.x(), at.y(), at.width(), at.height()), Qt::white);
    double x = 0;
    for (int i = 0; x < at.width(); ++i) {
        const double w = (2 + i % 3) / 12.0;
        p.fillRect(fx::mm(at.x() + x, at.y(), std::min(w, at.width() - x), at.height() / 2),
                   Qt::black);
        x += 2 * w;
    }
    const QRectF ramp = fx::mm(at.x(), at.y() + at.height() / 2, at.width(), at.height() / 2);
    QLinearGradient g(ramp.topLeft(), ramp.topRight());
    g.setColorAt(0, Qt::black);
    g.setColorAt(1, Qt::white);
    p.fillRect(ramp, g);
}

// The page drawn directly at `pixels` and dithered at dpm dots a millimetre onto `mm`.
cv::Mat drawnDirectly(const QString& file, std::optional<QString> password, QSize pixels,
                      const rj::dithers::DitherAlg& alg, QSizeF mm, int dpm = 12) {
    rj::dithers::PdfUtils pdf(
        file, [password](int) -> QCoro::Task<std::optional<QString>> { co_return password; });
    const rj::dithers::RjPdfPage page = awaitValue(pdf.getPdfPageAt(0, pixels));
    EXPECT_TRUE(qm::test::runToEnd(pdf.dispose()));
    EXPECT_EQ(QSize(page.image.width, page.image.height), pixels);
    return alg
        .ditherImageMat(rj::dithers::PictureCodec::decode(
                            page.image.fileBytes, rj::dithers::PictureCodec::DecodeFor::print),
                        mm, dpm)
        .mat();
}

// The imported page prepared and dithered at 12, as pages printed before they were drawn
// again.
cv::Mat fromImport(const ImageContentItem& item, const DitherSettings& s) {
    model::ImagePrintRequest request;
    request.image = item.workingImage();
    request.dotsPerMM = 12;
    request.fit = s.imageBoxFit;
    request.paperSizeMm = QSizeF(s.geometry.width, s.geometry.height);
    request.cropBorderOptions = s.cropBorderOptions();
    request.rotateOptions = s.rotateOptions;
    return model::renderImageForPrintSync(*s.ditherAlg, request).ditherResult.mat();
}

class PdfReprintTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        core::StorageService::instance().open(dir.filePath("settings.json"));
        ImageWorkbenchPage::passwordProvider() = {};
    }
    void TearDown() override {
        ImageWorkbenchPage::passwordProvider() = {};
        QThreadPool::globalInstance()->waitForDone();
    }
    // The workbench's shared PDF state, emptied, with the options of a test.
    ImageState& pdfState(bool whiteBorder, std::optional<model::RotateOptions> turn) {
        ImageState& state = ImageWorkbenchPage::sharedState(ImageFromType::pdf);
        state.close();
        state.setDitherer(ImageState::defaultDitherer());
        PdfStorage::setAiBorder(whiteBorder);
        PdfStorage::setRotateOptions(turn);
        return state;
    }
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

// A 50 x 30 mm page on a 50 x 30 mm label, for a plain file and one that took a password: at
// 12 dots a millimetre the page printed is drawn for those dots, its bars (on whole dots) as
// the page drawn and dithered directly at 12 and its ramp as grey, where the imported page
// prepared at 12 is not. At 8 the bars are within a dot of their widths, where drawn directly
// the engine fills each out to whole dots.
TEST_F(PdfReprintTest, APageAtTwelveIsThePageDrawnAndDitheredThere) {
    const QString plain = dir.filePath("bars.pdf");
    ASSERT_TRUE(fx::writePdf(plain, {{QPageSize(QSizeF(50, 30), QPageSize::Millimeter),
                                      [](QPainter& p) { barsAndRamp(p, QRectF(0, 0, 50, 30)); }}}));
    const QString locked = dir.filePath("locked.pdf");
    ASSERT_EQ(qm::test::executeTool(QStringLiteral("qpdf"),
                                    {QStringLiteral("--encrypt"), QStringLiteral("open-sesame"),
                                     QStringLiteral("owner-pw"), QStringLiteral("256"),
                                     QStringLiteral("--"), plain, locked}),
              0);
    const struct {
        QString file;
        std::optional<QString> password;
    } files[] = {{plain, std::nullopt}, {locked, QStringLiteral("open-sesame")}};
    for (const auto& f : files) {
        for (int id : {2, 0}) {  // Atkinson, adaptive
            SCOPED_TRACE((QFileInfo(f.file).fileName() + QStringLiteral(" effect %1").arg(id))
                             .toStdString());
            ImageState& state = pdfState(false, std::nullopt);
            ImageWorkbenchPage page(ImageFromType::pdf);
            state.applyPaperSize(QSizeF(50, 30));
            state.setImageBoxFit(ImageBoxFit::fill);
            state.selectDitherAlg(effectAlg(id));
            int asked = 0;
            ImageWorkbenchPage::passwordProvider() =
                [&asked, f](int) -> QCoro::Task<std::optional<QString>> {
                ++asked;
                co_return f.password;
            };
            EXPECT_TRUE(qm::test::runToEnd(page.openPdf(f.file)));
            ASSERT_EQ(state.items().size(), 1);
            settle(state);
            ASSERT_TRUE(state.items().front().pdfOrigin.has_value());
            EXPECT_EQ(bool(state.items().front().pdfOrigin->password), f.password.has_value());

            const auto items = workbenchPrintItems(state);
            ASSERT_EQ(items.size(), 1);
            WorkbenchPrintItem& item = *items.front();
            item.setDpi(12);
            const cv::Mat at12 = printed(item);
            const cv::Mat expected =
                drawnDirectly(f.file, f.password, {600, 360}, *effectAlg(id), {50, 30});
            ASSERT_EQ(expected.cols, 600);
            ASSERT_EQ(at12.size(), expected.size());
            const auto top = [](const cv::Mat& m) { return m.rowRange(0, m.rows / 2); };
            const auto bottom = [](const cv::Mat& m) { return m.rowRange(m.rows / 2, m.rows); };
            // Every bar of whole dots as wide as drawn, where the engine drawing at the dots
            // fills some a dot wider; the ramp as grey as the page drawn directly.
            const std::vector<int> runs = blackRuns(at12, 90);
            ASSERT_GE(runs.size(), 90u);
            for (std::size_t i = 0; i < runs.size() - 1; ++i)
                EXPECT_EQ(runs[i], 2 + int(i % 3)) << "bar " << i;
            EXPECT_EQ(differing(top(at12).rowRange(0, 1), top(at12).rowRange(90, 91)), 0);
            EXPECT_LT(blockDifference(bottom(at12), bottom(expected)), 8);
            EXPECT_EQ(item.printParams().printSizeOnPaperInMM, QSizeF(50, 30));
            // Printed without asking again.
            EXPECT_EQ(asked, f.password ? 1 : 0);
            // The old way, the 300 dpi import prepared at 12, differs from the page drawn at 12.
            EXPECT_GT(differing(fromImport(state.items().front(), state.settings()), expected),
                      1000);
            // Back at 8, the workbench's own resolution, the page is drawn at 8 too: the
            // workbench's result is its 300 dpi import resized.
            item.setDpi(8);
            const cv::Mat at8 = printed(item);
            const cv::Mat direct8 =
                drawnDirectly(f.file, f.password, {400, 240}, *effectAlg(id), {50, 30}, 8);
            ASSERT_EQ(at8.size(), direct8.size());
            EXPECT_LT(blockDifference(bottom(at8), bottom(direct8)), 8);
            EXPECT_GT(differing(at8, state.items().front().currentResult->afterDither.mat()), 0);
            // Bars of 2, 3 and 4 twelfths with gaps as wide, each run within a dot.
            const std::vector<int> runs8 = blackRuns(at8, 60);
            ASSERT_GE(runs8.size(), 60u);
            for (std::size_t i = 0; i < runs8.size() - 1; ++i)
                EXPECT_LE(std::abs(runs8[i] - (2 + int(i % 3)) * 8 / 12.0), 1.0) << "bar " << i;
            state.close();
        }
    }
}

// Code 128 of "! \"" (start B, three symbols, the check symbol, stop): the module counts of
// its bars and spaces in turn, 68 modules.
const std::vector<int> kCode128 = {2, 1, 1, 2, 1, 4, 2, 2, 2, 1, 2, 2, 2, 1, 2, 2, 2, 2, 2,
                                   2, 2, 2, 2, 1, 1, 3, 2, 2, 1, 2, 2, 3, 3, 1, 1, 1, 2};
constexpr double kModuleMm = 0.5;

// A 21-up FNSKU sheet, every label a vector Code 128 of half-millimetre modules.
void drawCode128Sheet(QPainter& p) {
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 7; ++r) {
            double x = 7.25 + c * 66.0 + 14;
            const double y = 15.15 + r * 38.1 + 10;
            for (std::size_t i = 0; i < kCode128.size(); ++i) {
                const double w = kCode128[i] * kModuleMm;
                if (i % 2 == 0) p.fillRect(fx::mm(x, y, w, 16), Qt::black);
                x += w;
            }
        }
    }
}

// A label cut from an FNSKU sheet is imported far coarser than a label printer's dots: at 8 as
// at 12 dots a millimetre it is drawn again from the sheet, so every bar is as wide as the page
// drawn at that resolution makes it (whole modules at the label's scale), never the coarse
// cut scaled up with its bars a few dots too wide.
TEST_F(PdfReprintTest, AnFnskuLabelIsDrawnAgainAtEveryResolution) {
    const QString sheet = dir.filePath("21-up labels 63.5 x 38.1 mm on A4.pdf");
    ASSERT_TRUE(fx::writePdf(sheet, {{QPageSize(QPageSize::A4), drawCode128Sheet}}));
    ImageState& state = pdfState(false, std::nullopt);
    ImageWorkbenchPage page(ImageFromType::pdf);
    state.applyPaperSize(QSizeF(63.5, 38.1));
    state.selectDitherAlg(std::make_unique<rj::dithers::StandardDither>(128));
    EXPECT_TRUE(qm::test::runToEnd(page.dropFiles({sheet})));
    ASSERT_EQ(state.items().size(), 21);
    settle(state);
    const auto items = workbenchPrintItems(state);
    WorkbenchPrintItem& item = *items.front();
    std::vector<int> bars;
    for (std::size_t i = 0; i < kCode128.size(); i += 2) bars.push_back(kCode128[i]);
    // The widest error of a label's bars against whole modules at its own scale.
    const auto barError = [&](const cv::Mat& label) {
        for (int y = 0; y < label.rows; ++y) {
            if (blackRuns(label, y).size() != bars.size()) continue;
            int last = y;
            while (last + 1 < label.rows && blackRuns(label, last + 1).size() == bars.size())
                ++last;
            const int row = (y + last) / 2;
            const std::vector<int> runs = blackRuns(label, row);
            int first = 0;
            while (label.at<std::uint8_t>(row, first) >= 128) ++first;
            int end = label.cols;
            while (label.at<std::uint8_t>(row, end - 1) >= 128) --end;
            // The code spans 68 modules.
            const double module = double(end - first) / 68;
            double worst = 0;
            for (std::size_t i = 0; i < bars.size(); ++i)
                worst = std::max(worst, std::abs(runs[i] - bars[i] * module));
            return worst;
        }
        ADD_FAILURE() << "no row crosses the code's bars";
        return 99.0;
    };
    for (const int d : {8, 12}) {
        SCOPED_TRACE(d);
        item.setDpi(d);
        const cv::Mat label = printed(item);
        ASSERT_FALSE(label.empty());
        // Within a dot at both: the label is drawn alone and its cut found again at the
        // print's dots, never inside the edge bars of a code cut this tightly.
        EXPECT_LE(barError(label), 1.0);
    }
    // The coarse cut scaled up, as the workbench shows it, has bars visibly too wide.
    EXPECT_GT(barError(state.items().front().currentResult->afterDither.mat()), 1.5);
    state.close();
}

// A tall page with a white border, on a wide label with the white border cut off, turned, and
// cropped on the workbench: drawn again at 12 it keeps the workbench's crop, border and turn,
// so it has the size of the imported page prepared at 12 and its content at the same places,
// with other dots. A file changed after opening prints the imported page.
TEST_F(PdfReprintTest, CropBorderAndTurnAreKeptAndAChangedFilePrintsTheImport) {
    const QString file = dir.filePath("tall.pdf");
    ASSERT_TRUE(fx::writePdf(file, {{QPageSize(QSizeF(40, 70), QPageSize::Millimeter),
                                     [](QPainter& p) { barsAndRamp(p, QRectF(6, 8, 28, 50)); }}}));
    ImageState& state = pdfState(true, model::RotateOptions::counterClockwise90);
    ImageWorkbenchPage page(ImageFromType::pdf);
    state.applyPaperSize(QSizeF(60, 30));
    state.setImageBoxFit(ImageBoxFit::containCenter);
    EXPECT_TRUE(qm::test::runToEnd(page.openPdf(file)));
    ASSERT_EQ(state.items().size(), 1);
    settle(state);
    model::ImageTransformOptions crop;
    crop.cropRect = QRectF(0.25, 0.05, 0.75, 0.85);  // into the bars and ramp
    EXPECT_TRUE(qm::test::runToEnd(state.applyCropToAll(crop)));
    settle(state);
    const ImageContentItem imported = state.items().front();
    ASSERT_TRUE(imported.pdfOrigin.has_value());
    ASSERT_EQ(imported.pdfOrigin->edits.size(), 1u);
    const DitherSettings s = state.settings();
    ASSERT_TRUE(s.isAi);
    const cv::Mat old = fromImport(imported, s);
    ASSERT_GT(old.cols, old.rows);  // turned to lie along the label

    const auto items = workbenchPrintItems(state);
    ASSERT_EQ(items.size(), 1);
    items.front()->setDpi(12);
    const cv::Mat again = printed(*items.front());
    ASSERT_EQ(again.size(), old.size());
    EXPECT_GT(differing(again, old), 0);
    // The same picture at the same place: alike block by block, unlike it turned over.
    EXPECT_NEAR(darkShare(again), darkShare(old), 0.05);
    cv::Mat flipped;
    cv::flip(old, flipped, -1);
    const double alike = blockDifference(again, old);
    EXPECT_LT(alike, 20);
    EXPECT_GT(blockDifference(again, flipped), 2 * alike);

    // The same page printed once the file changed: the import, as before.
    QFile changed(file);
    ASSERT_TRUE(changed.open(QIODevice::Append));
    changed.write("\n% changed\n");
    changed.close();
    const auto later = workbenchPrintItems(state);
    later.front()->setDpi(12);
    EXPECT_EQ(differing(printed(*later.front()), old), 0);
    state.close();
    PdfStorage::setAiBorder(false);
}

// The page is drawn at the print's size: so that the page or the cut label shown as it is
// comes out at exactly its dots, else scaled by what brings the prepared picture to its dots.
TEST(PdfPageDrawSize, FollowsThePreparedPicture) {
    PdfPageOrigin whole;
    whole.pagePixels = QSize(591, 354);
    PdfPageOrigin cut = whole;
    cut.part = QRectF(0.5, 0, 0.5, 0.5);
    PdfPageOrigin edited = whole;
    edited.edits.push_back({});
    const struct {
        const char* name;
        const PdfPageOrigin& origin;
        bool bordered;
        QSize prepared, dots;
        bool turned;
        QSize want;
    } cases[] = {
        {"whole", whole, false, {591, 354}, {600, 360}, false, {600, 360}},
        {"whole, turned", whole, false, {354, 591}, {360, 600}, true, {600, 360}},
        {"white border", whole, true, {300, 177}, {600, 354}, false, {1182, 708}},
        // The quarter of the page comes out at exactly its dots.
        {"cut label", cut, false, {296, 177}, {592, 354}, false, {1184, 708}},
        {"cut label, turned", cut, false, {177, 296}, {354, 592}, true, {1184, 708}},
        {"cropped", edited, false, {591, 354}, {1182, 708}, false, {1182, 708}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pdfPageDrawSize(c.origin, c.bordered, c.prepared, c.dots, c.turned), c.want);
    }
    // The engine draws no page beyond its bounds: shrunk, the aspect ratio kept.
    namespace engine = rj::dithers::pdf_engine;
    EXPECT_EQ(engine::boundedPrintPixels({1200, 1800}), QSize(1200, 1800));
    EXPECT_EQ(engine::boundedPrintPixels({16000, 4000}), QSize(8000, 2000));
    const QSize big = engine::boundedPrintPixels({6000, 6000});
    EXPECT_LE(double(big.width()) * big.height(), engine::kMaxPrintPixels);
    EXPECT_EQ(big.width(), big.height());
    EXPECT_EQ(engine::boundedPrintPixels({0, 5}), QSize(1, 5));
}

}  // namespace pdf_reprint_test
}  // namespace qm::pages
