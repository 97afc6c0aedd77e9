// Halftone discs, random squares and the tattoo tone chain.

#include "ribbonjet/dithers/filters/pattern_filters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "async_support.h"
#include "filter_test_pictures.h"
#include "ribbonjet/dithers/codec/cv_image_utils.h"
#include "ribbonjet/dithers/codec/picture_codec.h"
#include "ribbonjet/dithers/dither_error.h"
#include "ribbonjet/dithers/dither_types.h"
#include "ribbonjet/dithers/error_diffusion/error_diffusion_dithers.h"

using namespace rj::dithers;
using rj::dithers::test_support::await;
using rj::dithers::test_support::ensureApp;
using ::testing::HasSubstr;

namespace {

TEST(PatternFiltersTest, HalftoneDiscs) {
    const cv::Mat white(24, 24, CV_8UC1, cv::Scalar(255));
    EXPECT_EQ(cv::countNonZero(HalftoneFilter(3).filter(white).mat()), 24 * 24);

    // Black: one disc of radius r per 2r cell, centred on the cell.
    const cv::Mat black(12, 12, CV_8UC1, cv::Scalar(0));
    const cv::Mat discs = HalftoneFilter(3).filter(black).mat();
    cv::Mat want(12, 12, CV_8UC1, cv::Scalar(255));
    for (int y = 0; y < 12; y += 6) {
        for (int x = 0; x < 12; x += 6) cv::circle(want, {x + 3, y + 3}, 3, 0, -1, cv::LINE_8);
    }
    EXPECT_EQ(cv::norm(discs, want, cv::NORM_INF), 0);
    EXPECT_EQ(discs.at<uchar>(3, 3), 0);
    EXPECT_EQ(discs.at<uchar>(0, 0), 255);

    // Light cells give a radius below one and stay white; grey 90 gives (1 - 90/255) x 5,
    // truncated to 3.
    EXPECT_EQ(
        cv::countNonZero(HalftoneFilter(5).filter(cv::Mat(10, 10, CV_8UC1, cv::Scalar(230))).mat()),
        100);
    const cv::Mat grey90 = HalftoneFilter(5).filter(cv::Mat(10, 10, CV_8UC1, cv::Scalar(90))).mat();
    EXPECT_EQ(grey90.at<uchar>(5, 5 + 3), 0);
    EXPECT_EQ(grey90.at<uchar>(5, 5 + 4), 255);

    // Edge cells are narrower but keep the centre x + r, clipped by the border.
    const cv::Mat edge = HalftoneFilter(4).filter(cv::Mat(8, 10, CV_8UC1, cv::Scalar(0))).mat();
    EXPECT_EQ(edge.at<uchar>(4, 9), 0);  // the disc of the cell at x = 8 has its centre at 12

    try {
        HalftoneFilter(0).filter(white);
        ADD_FAILURE() << "radius 0";
    } catch (const DitherError& e) {
        EXPECT_THAT(e.what(), HasSubstr("the dot radius must be from 1"));
    }
    EXPECT_THROW(DitherTypesExt::info(DitherTypes::halftone).fromJson({{"dotRadius", 0}}),
                 DitherError);
}

cv::Mat patternBlock(int a, int b, int c, int d) {
    return (cv::Mat_<uchar>(2, 2) << a, b, c, d);
}

TEST(PatternFiltersTest, RandomSquareLevels) {
    const RandomSquareFilter f;
    struct Case {
        cv::Mat in;
        int whites;  // pixels of 255 after the step
        bool diagonal;
    };
    const Case cases[] = {
        {patternBlock(50, 50, 50, 50), 0, false},     {patternBlock(0, 0, 100, 103), 0, false},
        {patternBlock(51, 51, 51, 51), 1, false},     {patternBlock(100, 100, 100, 100), 1, false},
        {patternBlock(101, 101, 101, 101), 2, true},  {patternBlock(150, 150, 150, 150), 2, true},
        {patternBlock(151, 151, 151, 151), 3, false}, {patternBlock(200, 200, 200, 200), 3, false},
        {patternBlock(201, 201, 201, 201), 4, false}, {patternBlock(255, 255, 150, 143), 3, false},
    };
    for (const auto& c : cases) {
        for (int run = 0; run < 8; ++run) {
            const cv::Mat out = f.filter(c.in).mat();
            EXPECT_EQ(cv::countNonZero(out), c.whites) << c.in;
            EXPECT_EQ(cv::countNonZero(out == 0) + cv::countNonZero(out == 255), 4);
            if (c.diagonal) {
                EXPECT_EQ(out.at<uchar>(0, 0), out.at<uchar>(1, 1)) << c.in;
            }
        }
    }
    // The last column of an odd width and the last row of an odd height: 128 is black.
    const cv::Mat odd = (cv::Mat_<uchar>(3, 3) << 255, 255, 128, 255, 255, 129, 128, 129, 200);
    const cv::Mat out = f.filter(odd).mat();
    const cv::Mat want = (cv::Mat_<uchar>(3, 3) << 255, 255, 0, 255, 255, 255, 0, 255, 255);
    EXPECT_EQ(cv::norm(out, want, cv::NORM_INF), 0);

    // Runs place their single pixels and diagonals differently.
    const cv::Mat mid(64, 64, CV_8UC1, cv::Scalar(75));
    EXPECT_GT(cv::norm(f.filter(mid).mat(), f.filter(mid).mat(), cv::NORM_L1), 0);
}

TEST(PatternFiltersTest, TattooToneChain) {
    const TattooFilter tattoo;
    // White: shadows unchanged, V 255 to 64, contrast 1.5 x 64 = 96, negative 159.
    const cv::Mat white(4, 5, CV_8UC3, cv::Scalar::all(255));
    EXPECT_EQ(cv::norm(tattoo.toneChain(white), cv::Mat(4, 5, CV_8UC3, cv::Scalar::all(159)),
                       cv::NORM_INF),
              0);

    // Negative sums are mirrored, not clipped: 1.5 x 20 - 100 = -70 becomes 70.
    const cv::Mat dark(1, 1, CV_8UC3, cv::Scalar::all(20));
    EXPECT_EQ(TattooFilter::adjustContrast(dark, 1.5, -100).at<cv::Vec3b>(0, 0),
              cv::Vec3b(70, 70, 70));
    // A highlight step of 1 % barely darkens.
    EXPECT_EQ(TattooFilter::adjustHighlights(white, 0.01).at<cv::Vec3b>(0, 0),
              cv::Vec3b(252, 252, 252));

    // Dithered with Atkinson at its own threshold, on the paper in the caller's dots.
    TattooFilter strong;
    strong.threshold5 = 90;
    const cv::Mat picture = rj::dithers::test_support::mixedColourPicture(60, 40);
    const cv::Mat out = strong.ditherImageMat(picture, QSizeF(10, 7.1), 8).mat();
    EXPECT_EQ(out.size(), cv::Size(80, 57));
    AtkinsonDither atkinson;
    atkinson.threshold = 90;
    const cv::Mat grey = MatExt::toPrintableGray(strong.toneChain(picture));
    const cv::Mat want = atkinson.filter(CvImageUtils::resizeToFitPaper(grey, 8, 10, 7.1)).mat();
    EXPECT_EQ(cv::norm(out, want, cv::NORM_INF), 0);

    // The bytes entry decodes in colour and goes the same way.
    ensureApp();
    const auto fromBytes =
        await(strong.getImageDitherResult(PictureCodec::encodePng(picture), QSizeF(10, 7.1), 8));
    EXPECT_EQ(cv::norm(fromBytes.mat(), want, cv::NORM_INF), 0);

    // Grey and BGRA pictures are taken too.
    EXPECT_EQ(tattoo.filter(cv::Mat(3, 3, CV_8UC1, cv::Scalar(255))).mat().channels(), 1);
    EXPECT_EQ(tattoo.filter(cv::Mat(3, 3, CV_8UC4, cv::Scalar::all(255))).mat().channels(), 1);
}

}  // namespace
