#include "ribbonjet/dithers/pdf/pdf_utils.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPainterPath>
#include <QTemporaryDir>
#include <opencv2/imgproc.hpp>

#include "pdf_fixtures.h"
#include "ribbonjet/dithers/codec/picture_codec.h"
#include "support/await_task.h"
#include "support/gui_app.h"

using namespace rj::dithers;
using namespace rj::dithers::test_support;
using qm::test::awaitTask;

namespace {

const bool kGuiForPdfUtilsTest = (qm::test::guiApp(), true);

QCoro::Task<std::optional<QString>> pdfUtilsAnswer(std::optional<QString> password) {
    co_return password;
}

QCoro::Task<bool> pdfUtilsDisposed(PdfUtils& pdf) {
    co_await pdf.dispose();
    co_return true;
}

// Large shapes, thin lines, text and a curve: enough for the two renderers to differ where
// they would.
void pdfUtilsDrawSample(QPainter& p, double widthMm, double heightMm) {
    p.setPen(QPen(Qt::black, 0.8 * kUnitsPerMm));
    p.drawRect(mm(5, 5, widthMm - 10, heightMm - 10));
    p.fillRect(mm(15, 15, widthMm / 3, heightMm / 5), Qt::black);
    p.fillRect(mm(widthMm / 2, heightMm / 2, widthMm / 4, heightMm / 8), QColor(90, 90, 90));
    for (int i = 0; i < 12; ++i) {
        p.fillRect(mm(15 + i * 3.0, heightMm - 40, 0.5 + (i % 3) * 0.6, 20), Qt::black);
    }
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(mm(widthMm / 2, 20, widthMm / 3, widthMm / 3));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(int(8 * kUnitsPerMm));
    p.setFont(font);
    p.drawText(mm(15, heightMm / 2, widthMm - 30, 20), QStringLiteral("FNSKU X00ABC123 Größe"));
}

FixturePage pdfUtilsSamplePage(QPageSize size) {
    const QSizeF s = size.size(QPageSize::Millimeter);
    return {size, [s](QPainter& p) { pdfUtilsDrawSample(p, s.width(), s.height()); }};
}

class PdfUtilsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        plain_ = dir_.filePath(QStringLiteral("sample.pdf"));
        ASSERT_TRUE(writePdf(
            plain_, {pdfUtilsSamplePage(QPageSize(QPageSize::A4)),
                     pdfUtilsSamplePage(QPageSize(QSizeF(4, 6), QPageSize::Inch)),
                     pdfUtilsSamplePage(QPageSize(QSizeF(200, 100), QPageSize::Millimeter))}));
    }

    // The sample encrypted by qpdf with user password "user-pw".
    QString encrypted() {
        const QString out = dir_.filePath(QStringLiteral("locked.pdf"));
        const int rc = qm::test::executeTool(
            QStringLiteral("qpdf"),
            {QStringLiteral("--encrypt"), QStringLiteral("user-pw"), QStringLiteral("owner-pw"),
             QStringLiteral("256"), QStringLiteral("--"), plain_, out});
        EXPECT_EQ(rc, 0) << "qpdf";
        return out;
    }

    QTemporaryDir dir_;
    QString plain_;
};

TEST(PdfRenderSize, ThreeHundredDpiCappedTo2000) {
    struct Case {
        QSizeF points;
        QSizeF size;
        QSize pixels;
    } cases[] = {
        {{595, 842}, {1413.30, 2000}, {1413, 2000}},  // A4: about 171 dpi
        {{842, 595}, {2000, 1413.30}, {2000, 1413}},  // A4 landscape: the first rule
        {{288, 432}, {1200, 1800}, {1200, 1800}},     // 4 x 6 in: below the cap
        {{720, 720}, {2000, 2000}, {2000, 2000}},     // 10 x 10 in
        {{100, 50}, {416.67, 208.33}, {417, 208}},    // never enlarged
        {{4320, 144}, {2000, 66.67}, {2000, 67}},     // long strip
        {{144, 4320}, {66.67, 2000}, {67, 2000}},
        {{0.1, 0.1}, {0.42, 0.42}, {1, 1}},  // at least one pixel
    };
    for (const Case& c : cases) {
        const QSizeF s = PdfUtils::renderSize(c.points);
        EXPECT_NEAR(s.width(), c.size.width(), 0.01) << c.points.width();
        EXPECT_NEAR(s.height(), c.size.height(), 0.01) << c.points.width();
        EXPECT_EQ(PdfUtils::renderPixels(c.points), c.pixels) << c.points.width();
    }
}

TEST_F(PdfUtilsTest, PagesAgreeWithPdftoppm) {
    PdfUtils pdf(plain_, {});
    auto pages = awaitTask(pdf.renderAllPdfPages());
    ASSERT_TRUE(pages.value) << "render failed";
    ASSERT_EQ(pages.value->size(), 3u);
    // Pages larger than the cap are drawn 2000 pixels on their longer side, smaller ones at
    // 300 dpi.
    const QStringList capped{QStringLiteral("-scale-to"), QStringLiteral("2000")};
    const QStringList full{QStringLiteral("-r"), QStringLiteral("300")};
    const struct {
        QStringList peer;
        int longer;
    } expected[] = {{capped, 2000}, {full, 1800}, {capped, 2000}};
    for (int i = 0; i < 3; ++i) {
        const RjPdfPage& page = (*pages.value)[size_t(i)];
        const QByteArray& png = page.image.fileBytes;
        const cv::Mat ours =
            cv::imdecode(cv::Mat(1, int(png.size()), CV_8UC1, const_cast<char*>(png.data())),
                         cv::IMREAD_UNCHANGED);
        ASSERT_EQ(ours.type(), CV_8UC4) << i;
        EXPECT_EQ(page.image.width, ours.cols);
        EXPECT_EQ(page.image.height, ours.rows);
        EXPECT_EQ(page.image.type, rj::models::RjFileImageType::png);
        // Composited on white: opaque everywhere, white paper at the corner.
        double minAlpha;
        cv::Mat channels[4];
        cv::split(ours, channels);
        cv::minMaxLoc(channels[3], &minAlpha);
        EXPECT_EQ(minAlpha, 255) << i;
        EXPECT_EQ(ours.at<cv::Vec4b>(1, 1), cv::Vec4b(255, 255, 255, 255)) << i;

        const cv::Mat theirs = pdftoppmPage(plain_, i + 1, expected[i].peer, QDir(dir_.path()));
        ASSERT_FALSE(theirs.empty()) << "pdftoppm page " << i + 1;
        EXPECT_NEAR(ours.cols, theirs.cols, 1) << i;
        EXPECT_NEAR(ours.rows, theirs.rows, 1) << i;
        EXPECT_EQ(std::max(ours.cols, ours.rows), expected[i].longer) << i;

        cv::Mat grey;
        cv::cvtColor(ours, grey, cv::COLOR_BGRA2GRAY);
        const cv::Rect common(0, 0, std::min(grey.cols, theirs.cols),
                              std::min(grey.rows, theirs.rows));
        const cv::Mat a = grey(common) < 128;
        const cv::Mat b = theirs(common) < 128;
        const double inked = cv::countNonZero(b);
        ASSERT_GT(inked, common.area() / 50) << i;  // the page is not blank
        const double differ = cv::countNonZero(a != b);
        EXPECT_LT(differ / common.area(), 0.01) << "page " << i << ": " << differ << " pixels";
    }
}

TEST_F(PdfUtilsTest, AnnotationsAreDrawn) {
    // A 4 x 6 inch page with nothing in its contents and a square annotation with a thick
    // outline. (Qt Pdf 6.4 leaves form-field widgets undrawn; pdftoppm draws them.)
    const QByteArray file = pdfOf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 288 432] /Annots [4 0 R] /Contents 6 0 R >>",
        "<< /Type /Annot /Subtype /Square /F 4 /Rect [40 60 248 200] /C [0 0 0] "
        "/BS << /W 12 >> /AP << /N 5 0 R >> >>",
        pdfStream("/Type /XObject /Subtype /Form /BBox [40 60 248 200]",
                  "12 w 0 G 46 66 196 128 re S"),
        pdfStream("", ""),
    });
    const QString path = dir_.filePath(QStringLiteral("annotated.pdf"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(file);
    f.close();

    PdfUtils pdf(path, {});
    auto page = awaitTask(pdf.getPdfPage(0));
    ASSERT_TRUE(page.value);
    const cv::Mat ours = rj::dithers::PictureCodec::decode(page.value->image.fileBytes);
    ASSERT_EQ(ours.size(), cv::Size(1200, 1800));
    cv::Mat grey;
    cv::cvtColor(ours, grey, cv::COLOR_BGRA2GRAY);
    // The annotation's left edge, 40..52 pt, at 300 / 72 pixels a point.
    EXPECT_LT(grey.at<uchar>(1350, 190), 128);
    EXPECT_EQ(grey.at<uchar>(1350, 600), 255);  // inside the outline

    const cv::Mat theirs =
        pdftoppmPage(path, 1, {QStringLiteral("-r"), QStringLiteral("300")}, QDir(dir_.path()));
    ASSERT_EQ(theirs.size(), grey.size());
    const cv::Mat differ = (grey < 128) != (theirs < 128);
    EXPECT_LT(cv::countNonZero(differ), int(grey.total() / 100));
}

TEST_F(PdfUtilsTest, PagesOneByOneAndTheirLimits) {
    PdfUtils pdf(plain_, {});
    auto count = awaitTask(pdf.pageCount());
    ASSERT_TRUE(count.value);
    EXPECT_EQ(*count.value, 3);
    auto page = awaitTask(pdf.getPdfPage(1));
    ASSERT_TRUE(page.value);
    EXPECT_EQ(page.value->image.width, 1200);
    EXPECT_EQ(page.value->image.height, 1800);

    for (int bad : {-1, 3}) {
        auto missing = awaitTask(pdf.getPdfPage(bad));
        EXPECT_TRUE(missing.errorAs<PdfError>()) << bad;
    }
    auto some = awaitTask(pdf.renderPdfPages(1));
    ASSERT_TRUE(some.value);
    EXPECT_EQ(some.value->size(), 2u);
    auto tooMany = awaitTask(pdf.renderPdfPages(5));  // the whole list fails
    EXPECT_TRUE(tooMany.errorAs<PdfError>());

    // Nothing is opened for an empty range, so even a missing file gives an empty list.
    PdfUtils missing(dir_.filePath(QStringLiteral("absent.pdf")), {});
    auto none = awaitTask(missing.renderPdfPages(-1));
    ASSERT_TRUE(none.value);
    EXPECT_TRUE(none.value->empty());
    EXPECT_TRUE(awaitTask(missing.pageCount()).errorAs<PdfError>());

    const QString junk = dir_.filePath(QStringLiteral("junk.pdf"));
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("%PDF-1.7\nnot really\n");
    f.close();
    PdfUtils damaged(junk, {});
    EXPECT_TRUE(awaitTask(damaged.pageCount()).errorAs<PdfError>());
}

// A part beyond the engine's bounds is drawn in tiles: put together, they are the part drawn
// whole, pixel for pixel, at every place on the page and any tile size (the last tile of a
// row or column overlapping the one before).
TEST_F(PdfUtilsTest, APartDrawnInTilesIsThePartDrawnWhole) {
    PdfUtils pdf(plain_, {});
    const struct {
        QSize page;
        QRect part;
        QSize tile;
    } cases[] = {
        {{2480, 3508}, {300, 2500, 1200, 700}, {500, 300}},
        {{2480, 3508}, {301, 2501, 1199, 701}, {400, 700}},
        {{9000, 1300}, {4321, 650, 3000, 400}, {1000, 400}},
        {{1300, 9000}, {10, 4000, 1000, 3000}, {1000, 1001}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.part.x() << "," << c.part.y() << " tile "
                                        << c.tile.width() << "x" << c.tile.height());
        for (const bool colour : {false, true}) {
            auto whole = awaitTask(pdf.getPdfPixelsAt(0, c.page, c.part, colour));
            auto tiled = awaitTask(pdf.getPdfPixelsAt(0, c.page, c.part, colour, c.tile));
            ASSERT_TRUE(whole.value && tiled.value);
            ASSERT_EQ(tiled.value->size(), whole.value->size());
            cv::Mat diff;
            cv::absdiff(*whole.value, *tiled.value, diff);
            // The engine's smoothing may round a level of grey the other way at another clip.
            EXPECT_EQ(cv::countNonZero(diff.reshape(1) > 1), 0);
            EXPECT_GT(cv::countNonZero(whole.value->reshape(1) < 128), 0) << "nothing drawn";
        }
    }
}

// At the page's exact scale, a part of any size and place is that part of the page drawn whole
// (as one part), pixel for pixel: upright bars, which the engine fills out to whole pixels and so
// move by a pixel with the least error of scale, line up to the page's far side however narrow
// the part.
TEST_F(PdfUtilsTest, APartAtTheExactScaleIsThatPartOfTheWholePage) {
    const QString file = dir_.filePath(QStringLiteral("bars.pdf"));
    ASSERT_TRUE(
        writePdf(file, {{QPageSize(QSizeF(100, 50), QPageSize::Millimeter), [](QPainter& p) {
                             double x = 0.5;
                             for (int i = 0; x < 99; ++i) {
                                 const double w = 0.13 + 0.05 * (i % 6);
                                 p.fillRect(mm(x, 2 + i % 7, w, 40), Qt::black);
                                 x += 2.3 * w;
                             }
                         }}}));
    PdfUtils pdf(file, {});
    const QSize page(2000, 1000);
    auto whole = awaitTask(pdf.getPdfPixelsAt(0, page, QRect(QPoint(0, 0), page), false, {}, true));
    ASSERT_TRUE(whole.value);
    ASSERT_EQ(whole.value->size(), cv::Size(2000, 1000));
    const QRect parts[] = {{1990, 900, 10, 100}, {1967, 10, 33, 7}, {1500, 500, 250, 333},
                           {3, 3, 1997, 997},    {640, 0, 9, 1000}, {1000, 990, 1000, 10}};
    for (const QRect& part : parts) {
        SCOPED_TRACE(testing::Message()
                     << part.x() << "," << part.y() << " " << part.width() << "x" << part.height());
        auto drawn = awaitTask(pdf.getPdfPixelsAt(0, page, part, false, {}, true));
        ASSERT_TRUE(drawn.value);
        ASSERT_EQ(drawn.value->size(), cv::Size(part.width(), part.height()));
        const cv::Mat same =
            (*whole.value)(cv::Rect(part.x(), part.y(), part.width(), part.height()));
        EXPECT_EQ(cv::countNonZero(*drawn.value != same), 0);
    }
    auto band = awaitTask(pdf.getPdfPixelsAt(0, page, QRect(0, 500, 2000, 1), false, {}, true));
    ASSERT_TRUE(band.value);
    EXPECT_GT(cv::countNonZero(*band.value < 128), 200) << "the bars are drawn";
    ASSERT_TRUE(awaitTask(pdfUtilsDisposed(pdf)).value);
}

TEST_F(PdfUtilsTest, EncryptedFileAsksUntilRightOrCancelled) {
    const QString locked = encrypted();
    std::vector<int> attempts;
    std::vector<std::optional<QString>> replies{QStringLiteral("wrong"), QStringLiteral("user-pw")};
    PdfUtils pdf(locked, [&](int attempt) {
        attempts.push_back(attempt);
        std::optional<QString> r = attempts.size() <= replies.size() ? replies[attempts.size() - 1]
                                                                     : std::optional<QString>();
        return pdfUtilsAnswer(r);
    });
    // Two first uses at once open the document once.
    qm::test::Running<int> first(pdf.pageCount());
    qm::test::Running<int> second(pdf.pageCount());
    ASSERT_TRUE(first.wait().value);
    ASSERT_TRUE(second.wait().value);
    EXPECT_EQ(*first.result().value, 3);
    EXPECT_EQ(*second.result().value, 3);
    EXPECT_EQ(attempts, (std::vector<int>{0, 1}));  // asked, refused once, asked again
    auto page = awaitTask(pdf.getPdfPage(0));
    ASSERT_TRUE(page.value);
    EXPECT_EQ(page.value->image.height, 2000);

    // After dispose the file opens again and asks again; this time the user gives up.
    ASSERT_TRUE(awaitTask(pdfUtilsDisposed(pdf)).value);
    replies = {std::nullopt};
    attempts.clear();
    auto cancelled = awaitTask(pdf.pageCount());
    EXPECT_TRUE(cancelled.errorAs<PdfPasswordCancelled>());
    EXPECT_EQ(attempts, (std::vector<int>{0}));
    // Still closed: the next use asks once more.
    replies = {QStringLiteral("user-pw")};
    attempts.clear();
    auto again = awaitTask(pdf.pageCount());
    ASSERT_TRUE(again.value);
    EXPECT_EQ(attempts, (std::vector<int>{0}));

    // Without a way to ask, an encrypted file is an error.
    PdfUtils unasked(locked, {});
    auto refused = awaitTask(unasked.pageCount());
    EXPECT_TRUE(refused.errorAs<PdfError>());
    EXPECT_FALSE(refused.errorAs<PdfPasswordCancelled>());
}

}  // namespace
