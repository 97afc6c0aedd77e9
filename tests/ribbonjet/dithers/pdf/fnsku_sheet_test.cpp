// A 21-up A4 label sheet drawn as a PDF, rendered as the workbench renders it and split into
// its labels.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <opencv2/imgproc.hpp>

#include "pdf_fixtures.h"
#include "ribbonjet/dithers/codec/picture_codec.h"
#include "ribbonjet/dithers/pdf/fnsku_util.h"
#include "ribbonjet/dithers/pdf/pdf_utils.h"
#include "support/await_task.h"
#include "support/gui_app.h"

using namespace rj::dithers;
using namespace rj::dithers::test_support;

namespace {

const bool kGuiForFnskuSheetTest = (qm::test::guiApp(), true);

// The sheet the layout is named after: 63.5 x 38.1 mm labels, 3 across with 2.5 mm between
// columns, 7 down without gaps, 7.25 mm from the left and 15.15 mm from the top edge.
constexpr double kLeft = 7.25, kTop = 15.15, kPitchX = 66.0, kPitchY = 38.1;
// What is printed on each label keeps 3 mm from its sides and 4 mm from top and bottom.
constexpr double kInsetX = 3, kInsetY = 4, kContentW = 63.5 - 2 * kInsetX,
                 kContentH = 38.1 - 2 * kInsetY;

QRectF contentMm(int column, int row) {
    return QRectF(kLeft + column * kPitchX + kInsetX, kTop + row * kPitchY + kInsetY, kContentW,
                  kContentH);
}

void drawLabel(QPainter& p, const QRectF& c) {
    const double line = 0.5;
    p.fillRect(mm(c.x(), c.y(), c.width(), line), Qt::black);
    p.fillRect(mm(c.x(), c.bottom() - line, c.width(), line), Qt::black);
    p.fillRect(mm(c.x(), c.y(), line, c.height()), Qt::black);
    p.fillRect(mm(c.right() - line, c.y(), line, c.height()), Qt::black);
    for (int i = 0; i < 30; ++i) {  // a barcode's worth of bars
        p.fillRect(mm(c.x() + 5 + i * 1.5, c.y() + 3, 0.4 + (i * 7 % 3) * 0.3, 14), Qt::black);
    }
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(int(3 * kUnitsPerMm));
    p.setFont(font);
    p.drawText(mm(c.x() + 5, c.y() + 19, c.width() - 10, 6), QStringLiteral("X00ABCDE12"));
}

TEST(FnskuSheet, TwentyOneLabelsColumnByColumn) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("21-up labels 63.5 x 38.1 mm on A4.pdf"));
    ASSERT_TRUE(writePdf(path, {{QPageSize(QPageSize::A4), [](QPainter& p) {
                                     for (int c = 0; c < 3; ++c)
                                         for (int r = 0; r < 7; ++r) drawLabel(p, contentMm(c, r));
                                 }}}));
    const auto type = FnskuUtil::getFnskuTypeFromFileName(QFileInfo(path).fileName());
    ASSERT_EQ(type, FnskuType::fnsku_21_up_labels_63_5_x_38_1_mm_on_A4);

    PdfUtils pdf(path, {});
    auto pages = qm::test::awaitTask(pdf.renderAllPdfPages());
    ASSERT_TRUE(pages.value);
    ASSERT_EQ(pages.value->size(), 1u);
    const cv::Mat bgra = PictureCodec::decode(pages.value->front().image.fileBytes);
    cv::Mat grey;
    cv::cvtColor(bgra, grey, cv::COLOR_BGRA2GRAY);
    ASSERT_EQ(grey.rows, 2000);

    auto split = qm::test::awaitTask(FnskuUtil::getLabelRectsInPageAsync(grey, *type));
    ASSERT_TRUE(split.value);
    const std::vector<QRectF>& rects = *split.value;
    ASSERT_EQ(rects.size(), 21u);
    const double sx = grey.cols / 210.0, sy = grey.rows / 297.0;
    for (size_t k = 0; k < rects.size(); ++k) {
        const QRectF want = contentMm(int(k / 7), int(k % 7));
        const QRectF& got = rects[k];
        EXPECT_NEAR(got.left(), want.left() * sx, 2) << k;
        EXPECT_NEAR(got.top(), want.top() * sy, 2) << k;
        EXPECT_NEAR(got.right(), want.right() * sx, 2) << k;
        EXPECT_NEAR(got.bottom(), want.bottom() * sy, 2) << k;
    }
}

}  // namespace
