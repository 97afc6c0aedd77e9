/*
 * Checks how a page with more rows than the real head can print is shortened. ippExcessRows gives
 * the number of rows to drop, ippPageRegion picks them from the blank margins first and then from
 * within the content, and PrintCanvas::resultMat applies the choice.
 */
#include "ribbonjet/commands/ipp_page_layout.h"

#include <gtest/gtest.h>

#include "ribbonjet/dithers/print_canvas.h"

namespace rj::commands {
namespace {

// Row r has its one dot in column r % cols, so a dot's place tells which row it came from. A
// negative firstRow with lastRow -1 leaves the page blank.
cv::Mat pageWithInk(int firstRow, int lastRow, int rows = 240, int cols = 64) {
    cv::Mat m(rows, cols, CV_8UC1, cv::Scalar(255));
    for (int r = firstRow; r <= lastRow && r >= 0; ++r) m.at<std::uint8_t>(r, r % cols) = 0;
    return m;
}

TEST(IppPageLayout, ExcessRowsFromTheRealHeadResolution) {
    EXPECT_EQ(ippExcessRows(240, 8, 0.13), 10);  // 30 mm / 0.13 = 230.7
    EXPECT_EQ(ippExcessRows(240, 8, std::nullopt), 0);
    EXPECT_EQ(ippExcessRows(240, 8, 0.125), 0);
}

TEST(IppPageLayout, ExcessRowsComeFromMarginsThenFromTheContent) {
    struct Case {
        int first, last;  // ink rows, inclusive; -1: a blank page
        int g;
        std::optional<cv::Rect> roi;
        std::optional<std::vector<int>> deleted;
    };
    // With ink in rows 4 to 235 the margins give 4 + 4 rows, leaving 232; the last 2 of the 10
    // come from the middle of each half, at 4 + 58 and 4 + 174.
    const Case cases[] = {
        {12, 200, 0, std::nullopt, std::nullopt},
        {12, 200, 10, cv::Rect(0, 10, 64, 230), std::nullopt},        // top margin is enough
        {2, 220, 10, cv::Rect(0, 2, 64, 230), std::nullopt},          // with the bottom margin
        {4, 235, 10, cv::Rect(0, 4, 64, 232), std::vector{62, 178}},  // spread through
        {-1, -1, 10, cv::Rect(0, 0, 64, 240),
         std::vector{12, 36, 60, 84, 108, 132, 156, 180, 204, 228}},
    };
    for (const auto& c : cases) {
        const cv::Mat page = pageWithInk(c.first, c.last);
        const IppPageRegion region = ippPageRegion(page, c.g);
        EXPECT_EQ(region.roi, c.roi) << c.first << ".." << c.last;
        EXPECT_EQ(region.deletedRows, c.deleted) << c.first << ".." << c.last;
    }
}

TEST(IppPageLayout, ThePageKeepsTheHeadsRowCountAndItsLastInkRow) {
    dithers::PrintCanvas canvas(240, 64);
    canvas.addBinaryImage(pageWithInk(4, 235), 0, 0);
    const IppPageRegion region = ippPageRegion(canvas.canvasMat(), 10);
    // The region cuts 8 rows and the deleted list 2 more: 240 - 10 = 230.
    const cv::Mat out = canvas.resultMat(region.roi, region.deletedRows);
    EXPECT_EQ(out.rows, 230);
    EXPECT_EQ(out.at<std::uint8_t>(0, 4), 0);           // row 4 first
    EXPECT_EQ(out.at<std::uint8_t>(229, 235 % 64), 0);  // row 235 last
}

}  // namespace
}  // namespace rj::commands
