// The colour family at work: palette matching and error sharing, alpha, and the vignette's
// blend.

#include <gtest/gtest.h>

#include "async_support.h"
#include "ribbonjet/dithers/dither_error.h"
#include "ribbonjet/dithers/error_diffusion/colorful_dithers.h"

using namespace rj::dithers;

namespace {

cv::Vec3b colourFiltersOnePixel(const ColorBaseErrorDiffusionDither& d, cv::Vec3b in) {
    const cv::Mat m(1, 1, CV_8UC3, cv::Scalar(in[0], in[1], in[2]));
    return d.filter(m).mat().at<cv::Vec3b>(0, 0);
}

TEST(ColourFiltersTest, NearestPaletteColour) {
    const ColorFloydSteinbergDither fs;
    const RetroGameFilter gameBoy(0);
    struct Case {
        const ColorBaseErrorDiffusionDither& d;
        cv::Vec3b in;
        cv::Vec3b want;
    };
    const Case cases[] = {
        {fs, {255, 255, 255}, {255, 255, 255}},
        {fs, {0, 0, 254}, {0, 0, 255}},
        {fs, {200, 30, 20}, {255, 0, 0}},
        {fs, {128, 0, 0}, {255, 0, 0}},
        {fs, {127, 0, 0}, {0, 0, 0}},
        // Stored entries go to the channels in order: blue 15, green 56, red 15.
        {gameBoy, {0, 0, 0}, {15, 56, 15}},
        {gameBoy, {150, 180, 15}, {155, 188, 15}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(colourFiltersOnePixel(c.d, c.in), c.want) << c.in;
    }
}

// The error goes right and to the row below in sixteenths, shifted (so rounded toward minus
// infinity), and reaches the first column of the next row.
TEST(ColourFiltersTest, ErrorSharesOfFloydSteinberg) {
    const ColorFloydSteinbergDither fs;
    struct Case {
        int rows;
        std::vector<cv::Vec3b> in;
        std::vector<cv::Vec3b> want;
    };
    const Case cases[] = {
        // 200 becomes blue, error -55; 7 x -55 >> 4 = -25 takes 152 to 127: black. Division
        // toward zero would leave 128, which is blue.
        {1, {{200, 0, 0}, {152, 0, 0}}, {{255, 0, 0}, {0, 0, 0}}},
        {1, {{200, 0, 0}, {153, 0, 0}}, {{255, 0, 0}, {255, 0, 0}}},
        // Error -1 still takes one off: -7 >> 4 = -1.
        {1, {{0, 0, 254}, {0, 0, 128}}, {{0, 0, 255}, {0, 0, 0}}},
        {1, {{0, 0, 255}, {0, 0, 128}}, {{0, 0, 255}, {0, 0, 255}}},
        // Column 1's error, 3/16 of 100 = 18, reaches column 0 of the next row: 110 + 18.
        {2,
         {{0, 0, 0}, {0, 100, 0}, {0, 110, 0}, {0, 0, 0}},
         {{0, 0, 0}, {0, 0, 0}, {0, 255, 0}, {0, 0, 0}}},
        // Clamped at every step: white plus error stays white.
        {1, {{0, 0, 100}, {255, 255, 255}}, {{0, 0, 0}, {255, 255, 255}}},
    };
    for (const auto& c : cases) {
        const int cols = int(c.in.size()) / c.rows;
        cv::Mat m(c.rows, cols, CV_8UC3);
        for (std::size_t i = 0; i < c.in.size(); ++i)
            m.at<cv::Vec3b>(int(i) / cols, int(i) % cols) = c.in[i];
        const cv::Mat out = fs.filter(m).mat();
        for (std::size_t i = 0; i < c.want.size(); ++i) {
            EXPECT_EQ(out.at<cv::Vec3b>(int(i) / cols, int(i) % cols), c.want[i])
                << c.in[0] << " pixel " << i;
        }
    }
}

TEST(ColourFiltersTest, LayoutsAndDepths) {
    const ColorFloydSteinbergDither fs;
    const cv::Mat grey(3, 4, CV_8UC1, cv::Scalar(255));
    const cv::Mat fromGrey = fs.filter(grey).mat();
    EXPECT_EQ(fromGrey.type(), CV_8UC3);
    EXPECT_EQ(cv::norm(fromGrey, cv::Mat(3, 4, CV_8UC3, cv::Scalar::all(255)), cv::NORM_INF), 0);

    const cv::Mat wide(2, 2, CV_16UC3, cv::Scalar(65535, 0, 0));  // scaled down to 255
    const cv::Mat fromWide = fs.filter(wide).mat();
    EXPECT_EQ(fromWide.type(), CV_8UC3);
    EXPECT_EQ(fromWide.at<cv::Vec3b>(1, 1), cv::Vec3b(255, 0, 0));

    cv::Mat bgra(2, 3, CV_8UC4, cv::Scalar(10, 200, 30, 77));
    bgra.at<cv::Vec4b>(1, 2)[3] = 0;
    const cv::Mat fromBgra = fs.filter(bgra).mat();
    ASSERT_EQ(fromBgra.type(), CV_8UC4);
    EXPECT_EQ(fromBgra.at<cv::Vec4b>(0, 0), cv::Vec4b(0, 255, 0, 77));
    EXPECT_EQ(fromBgra.at<cv::Vec4b>(1, 2)[3], 0);

    const auto raw = fs.diffusion().diffuseImage(QByteArray(12, char(255)), 2, 2, 3);
    EXPECT_EQ(raw, QByteArray(12, char(255)));
    rj::dithers::test_support::ensureApp();
    const QByteArray bgrBytes(reinterpret_cast<const char*>(bgra.data),
                              qsizetype(bgra.total() * 4));
    const QByteArray viaWorker =
        rj::dithers::test_support::await(fs.diffusion().diffuseImageAsync(bgrBytes, 3, 2, 4));
    EXPECT_EQ(viaWorker, QByteArray(reinterpret_cast<const char*>(fromBgra.data), 24));
    EXPECT_THROW(fs.diffusion().diffuseImage(QByteArray(11, 0), 2, 2, 3), DitherError);
}

TEST(ColourFiltersTest, VignetteBlend) {
    const ColorVignetteFilter defaults;  // centre, white, start 0.15, end 0.75
    const cv::Mat grey(101, 101, CV_8UC3, cv::Scalar(0, 0, 0));
    const cv::Mat out = defaults.filter(grey).mat();
    EXPECT_EQ(out.at<cv::Vec3b>(50, 50), cv::Vec3b(0, 0, 0));
    // The corner lies 0.707 from the centre: t = 0.929, w = 0.985.
    EXPECT_EQ(out.at<cv::Vec3b>(0, 0), cv::Vec3b(251, 251, 251));
    EXPECT_EQ(out.at<cv::Vec3b>(100, 100), cv::Vec3b(251, 251, 251));

    // A radius of 90 % or more makes a hard edge at the inner radius.
    ColorVignetteFilter hard;
    hard.setParams({DitherParams{"e", "vignetteEnd", 100, 0, 50, 95, 1},
                    DitherParams{"r", "vignetteColorR", 255, 0, 255, 10, 1},
                    DitherParams{"g", "vignetteColorG", 255, 0, 255, 20, 1},
                    DitherParams{"b", "vignetteColorB", 255, 0, 255, 30, 1}});
    EXPECT_EQ(hard.end(), hard.start());
    const cv::Mat edge = hard.filter(grey).mat();
    EXPECT_EQ(edge.at<cv::Vec3b>(50, 50), cv::Vec3b(0, 0, 0));
    EXPECT_EQ(edge.at<cv::Vec3b>(50, 50 + 15), cv::Vec3b(30, 20, 10));  // d = 0.15 exactly
    EXPECT_EQ(edge.at<cv::Vec3b>(50, 50 + 14), cv::Vec3b(0, 0, 0));

    // One column: it sits at x = 0, 0.5 from the centre.
    const cv::Mat column(3, 1, CV_8UC4, cv::Scalar(0, 0, 0, 9));
    const cv::Mat c = defaults.filter(column).mat();
    ASSERT_EQ(c.type(), CV_8UC4);
    EXPECT_EQ(c.at<cv::Vec4b>(1, 0)[3], 9);
    EXPECT_GT(c.at<cv::Vec4b>(1, 0)[0], 0);
    EXPECT_LT(c.at<cv::Vec4b>(1, 0)[0], 255);

    // Nothing to blend: the matrix comes back unchanged.
    const cv::Mat empty;
    EXPECT_TRUE(defaults.filter(empty).mat().empty());
}

}  // namespace
