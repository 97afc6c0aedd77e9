#include "ribbonjet/dithers/print_canvas.h"

#include <gtest/gtest.h>

#include <numbers>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "async_support.h"
#include "ribbonjet/dithers/dither_error.h"
#include "ribbonjet/dithers/error_diffusion/error_diffusion_dithers.h"

using namespace rj::dithers;
using rj::dithers::test_support::await;

namespace {

constexpr double kPi = std::numbers::pi;

cv::Mat canvasBlack(int rows, int cols) {
    return cv::Mat(rows, cols, CV_8UC1, cv::Scalar(0));
}

// The bounding rectangle of the page's black pixels.
cv::Rect canvasInked(const PrintCanvas& c) {
    cv::Mat dark = c.canvasMat() == 0;
    return cv::boundingRect(dark);
}

TEST(PrintCanvasTest, NewPageIsWhite) {
    PrintCanvas c(30, 50);
    EXPECT_EQ(c.width(), 50);
    EXPECT_EQ(c.height(), 30);
    EXPECT_EQ(c.canvasRect(), QRectF(0, 0, 50, 30));
    EXPECT_EQ(cv::countNonZero(c.canvasMat() != 255), 0);
    EXPECT_THROW(PrintCanvas(-1, 5), DitherError);
}

TEST(PrintCanvasTest, QuarterAndHalfTurns) {
    {
        // 100 x 40 at (10, 10) turned 90 degrees: 40 x 100 at (40, -20), the top cut off.
        PrintCanvas c(200, 200);
        c.addBinaryImage(canvasBlack(40, 100), 10, 10, kPi / 2);
        EXPECT_EQ(canvasInked(c), cv::Rect(40, 0, 40, 80));
    }
    {
        PrintCanvas c(200, 200);
        c.addBinaryImage(canvasBlack(40, 100), 10, 10, 3 * kPi / 2);
        EXPECT_EQ(canvasInked(c), cv::Rect(40, 0, 40, 80));
    }
    // One dark corner pixel tells the orientation.
    cv::Mat marked(4, 6, CV_8UC1, cv::Scalar(255));
    marked.at<uchar>(0, 0) = 0;
    struct Case {
        double radian;
        cv::Point dot;
    } cases[] = {
        {0, {5, 5}},           {kPi, {10, 8}},  // 180: corner kept, dot at the opposite corner
        {2 * kPi, {5, 5}},                      // 360: unrotated
        {kPi / 2, {9, 4}},      // 90 clockwise: corner (5 + 1, 5 - 1), dot top right
        {3 * kPi / 2, {6, 9}},  // 270: dot bottom left
    };
    for (const auto& k : cases) {
        PrintCanvas c(20, 20);
        await(c.addBinaryImageAsync(marked, 5, 5, k.radian));
        EXPECT_EQ(canvasInked(c), cv::Rect(k.dot, cv::Size(1, 1))) << k.radian;
    }
    EXPECT_EQ(marked.at<uchar>(0, 0), 0);  // the caller's image is left as it was
    EXPECT_EQ(cv::countNonZero(marked == 0), 1);
}

TEST(PrintCanvasTest, FreeRotation) {
    PrintCanvas c(200, 200);
    c.addBinaryImage(canvasBlack(20, 60), 70, 90, kPi / 4);
    const cv::Rect box =
        cv::RotatedRect(cv::Point2f(100, 100), cv::Size2f(60, 20), -45).boundingRect();
    const cv::Rect ink = canvasInked(c);
    EXPECT_TRUE((ink & box) == ink) << ink << " " << box;
    EXPECT_GT(ink.area(), box.area() / 2);
    EXPECT_EQ(c.canvasMat().at<uchar>(100, 100), 0);  // the centre stays where it was
    // Clockwise on the page: the bar runs from top-left to bottom-right.
    EXPECT_EQ(c.canvasMat().at<uchar>(85, 85), 0);
    EXPECT_EQ(c.canvasMat().at<uchar>(85, 115), 255);
}

TEST(PrintCanvasTest, DarkPixelsAddUp) {
    PrintCanvas c(1, 4);
    cv::Mat img(1, 4, CV_8UC1);
    img.at<uchar>(0, 0) = 128;  // black
    img.at<uchar>(0, 1) = 129;  // white: page unchanged
    img.at<uchar>(0, 2) = 0;
    img.at<uchar>(0, 3) = 255;
    c.addBinaryImage(img, 0, 0);
    cv::Mat white(1, 4, CV_8UC1, cv::Scalar(255));
    c.addBinaryImage(white, 0, 0);  // a black page pixel stays black under white
    EXPECT_EQ(c.canvasMat().at<uchar>(0, 0), 0);
    EXPECT_EQ(c.canvasMat().at<uchar>(0, 1), 255);
    EXPECT_EQ(c.canvasMat().at<uchar>(0, 2), 0);
    EXPECT_EQ(c.canvasMat().at<uchar>(0, 3), 255);

    PrintCanvas outside(10, 10);
    outside.addBinaryImage(canvasBlack(5, 5), 20, 0);
    outside.addBinaryImage(canvasBlack(5, 5), -5, -5);
    outside.addBinaryImage(canvasBlack(5, 5), 0, 10);
    EXPECT_EQ(cv::countNonZero(outside.canvasMat() != 255), 0);
    EXPECT_THROW(outside.addBinaryImage(cv::Mat(2, 2, CV_8UC3), 0, 0), DitherError);
}

TEST(PrintCanvasTest, CutAndRowRemoval) {
    // Row r is marked by a black pixel in column r.
    PrintCanvas p(5, 5);
    for (int r = 0; r < 5; ++r) p.addBinaryImage(canvasBlack(1, 1), r, r);
    auto marks = [](const cv::Mat& m) {
        std::vector<int> cols;
        for (int r = 0; r < m.rows; ++r) {
            int col = -1;
            for (int x = 0; x < m.cols; ++x) {
                if (m.at<uchar>(r, x) == 0) col = x;
            }
            cols.push_back(col);
        }
        return cols;
    };
    EXPECT_EQ(marks(p.resultMat(std::nullopt, std::vector<int>{0, 1})),
              (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(marks(p.resultMat(std::nullopt, std::vector<int>{0, 5})).size(), 5u);  // ignored
    EXPECT_EQ(marks(p.resultMat(std::nullopt, std::vector<int>{-1})).size(), 5u);
    EXPECT_EQ(marks(p.resultMat(std::nullopt, std::vector<int>{})).size(), 5u);
    EXPECT_EQ(marks(p.resultMat(cv::Rect(1, 1, 3, 3))), (std::vector<int>{0, 1, 2}));
    // With a cut, rows are page rows and runs span the page's full width.
    const cv::Mat cutRemoved = p.resultMat(cv::Rect(1, 1, 3, 3), std::vector<int>{2});
    EXPECT_EQ(cutRemoved.cols, 5);
    EXPECT_EQ(marks(cutRemoved), (std::vector<int>{1, 3}));
    EXPECT_THROW(p.resultMat(std::nullopt, std::vector<int>{0, 1, 2, 3, 4}), DitherError);
    EXPECT_THROW(p.resultMat(cv::Rect(3, 0, 5, 1)), DitherError);

    const auto png = await(p.resultPngBytes(std::nullopt, std::vector<int>{0, 1}));
    EXPECT_EQ(png.width, 5);
    EXPECT_EQ(png.height, 3);
    EXPECT_EQ(png.type, rj::models::RjFileImageType::png);
    const cv::Mat back = cv::imdecode(
        cv::Mat(1, int(png.fileBytes.size()), CV_8UC1, const_cast<char*>(png.fileBytes.data())),
        cv::IMREAD_UNCHANGED);
    ASSERT_EQ(back.type(), CV_8UC4);
    EXPECT_EQ(back.at<cv::Vec4b>(0, 0)[3], 0);    // white is transparent
    EXPECT_EQ(back.at<cv::Vec4b>(0, 2)[3], 255);  // the mark of page row 2
}

TEST(PrintCanvasTest, PlacementRecord) {
    auto alg = std::make_shared<StandardDither>(128);
    const ImageOnPaperSetting a{QPointF(1, 2), QSizeF(30, 20), alg};
    const ImageOnPaperSetting b{QPointF(1, 2), QSizeF(30, 20), alg};
    const ImageOnPaperSetting c{QPointF(1, 2), QSizeF(30, 20),
                                std::make_shared<StandardDither>(128)};
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_NE(a, c);  // the same setting, another object
    EXPECT_TRUE(a.toString().startsWith("ImageOnPaperSetting{offset: "));
}

}  // namespace
