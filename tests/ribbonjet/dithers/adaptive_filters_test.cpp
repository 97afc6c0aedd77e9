// The integral-image threshold's window and its boundary, and the refusals of the library's
// neighbourhood filters.

#include "ribbonjet/dithers/filters/adaptive_filters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "filter_test_pictures.h"
#include "ribbonjet/dithers/dither_error.h"

using namespace rj::dithers;
using ::testing::HasSubstr;

namespace {

cv::Mat adaptiveIntegral(const cv::Mat& grey, int at_t, double at_s_radio) {
    return AdaptiveIntegralDither(at_t, at_s_radio).filter(grey).mat();
}

TEST(AdaptiveFiltersTest, IntegralWindowSide) {
    struct Case {
        double radio;
        int width;
        int side;
    };
    const Case cases[] = {
        {0.125, 100, 13},  // 12.5 rounds half away from zero
        {0.125, 96, 12},  {0.004, 100, 1}, {0.0, 100, 1},   {0.01, 100, 1},
        {0.015, 100, 2},  {1.0, 100, 100}, {3.0, 100, 100}, {0.999, 100, 100},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AdaptiveIntegralDither::windowSide(c.radio, c.width), c.side)
            << c.radio << " of " << c.width;
    }
}

TEST(AdaptiveFiltersTest, IntegralDecisions) {
    // A one-pixel window compares each pixel with itself: only 0 stays black.
    cv::Mat ramp(1, 256, CV_8UC1);
    for (int x = 0; x < 256; ++x) ramp.at<uchar>(0, x) = uchar(x);
    const cv::Mat self = adaptiveIntegral(ramp, 1, 0);
    EXPECT_EQ(self.at<uchar>(0, 0), 0);
    EXPECT_EQ(cv::countNonZero(self), 255);

    // A uniform picture is white unless it is black, whatever the window.
    for (int v : {0, 1, 77, 255}) {
        for (double radio : {0.0, 0.125, 1.0}) {
            const cv::Mat out = adaptiveIntegral(cv::Mat(9, 13, CV_8UC1, cv::Scalar(v)), 15, radio);
            EXPECT_EQ(cv::countNonZero(out), v == 0 ? 0 : 9 * 13) << v << " " << radio;
        }
    }

    // Window of two: for the first pixel count 2 and sum a + b. With at_t 50 it is white when
    // 2a > (a + b) / 2, so 3a > b; equality is black.
    struct Pair {
        int a;
        int b;
        uchar first;
    };
    for (const auto& p : {Pair{10, 30, 0}, Pair{10, 29, 255}, Pair{10, 31, 0}, Pair{0, 0, 0}}) {
        const cv::Mat row = (cv::Mat_<uchar>(1, 2) << p.a, p.b);
        EXPECT_EQ(adaptiveIntegral(row, 50, 1.0).at<uchar>(0, 0), p.first) << p.a << "," << p.b;
    }
    // The window is clipped at the border: a dark dot in a light field is black, its
    // neighbours white.
    cv::Mat field(20, 20, CV_8UC1, cv::Scalar(200));
    field.at<uchar>(0, 0) = 100;
    field.at<uchar>(10, 10) = 150;
    const cv::Mat out = adaptiveIntegral(field, 15, 0.25);
    EXPECT_EQ(out.at<uchar>(0, 0), 0);
    EXPECT_EQ(out.at<uchar>(10, 10), 0);
    EXPECT_EQ(cv::countNonZero(out), 400 - 2);

    // The byte form agrees with the matrix form.
    const cv::Mat picture = rj::dithers::test_support::mixedPicture(31, 17);
    const QByteArray bytes(reinterpret_cast<const char*>(picture.data), qsizetype(picture.total()));
    const QByteArray viaBytes =
        AdaptiveIntegralDither::adaptiveIntegralResult(31, 17, bytes, 15, 0.125);
    const cv::Mat viaMat = adaptiveIntegral(picture, 15, 0.125);
    EXPECT_EQ(viaBytes, QByteArray(reinterpret_cast<const char*>(viaMat.data), 31 * 17));
    EXPECT_THROW(AdaptiveIntegralDither::adaptiveIntegralResult(31, 17, bytes.left(10), 15, 0.1),
                 DitherError);
}

// The window's mean from its own pixels, summed afresh for every pixel.
cv::Mat byWindowSums(const cv::Mat& grey, int at_t, double at_s_radio) {
    const int half = AdaptiveIntegralDither::windowSide(at_s_radio, grey.cols) / 2;
    cv::Mat out(grey.size(), CV_8UC1);
    for (int y = 0; y < grey.rows; ++y) {
        for (int x = 0; x < grey.cols; ++x) {
            const cv::Rect window = cv::Rect(x - half, y - half, 2 * half + 1, 2 * half + 1) &
                                    cv::Rect(0, 0, grey.cols, grey.rows);
            const std::int64_t sum = std::int64_t(cv::sum(grey(window))[0]);
            const std::int64_t count = window.area();
            out.at<uchar>(y, x) =
                double(count * grey.at<uchar>(y, x)) > double(sum * (100 - at_t)) / 100 ? 255 : 0;
        }
    }
    return out;
}

// Every pixel against its whole window, on pictures taller, wider and narrower than the window,
// at its edges and with a window as large as the picture; a part of a larger picture too.
TEST(AdaptiveFiltersTest, IntegralMatchesEachWindowsOwnSum) {
    cv::RNG rng(11);
    for (const cv::Size size : {cv::Size(1, 1), cv::Size(1, 40), cv::Size(40, 1), cv::Size(37, 23),
                                cv::Size(23, 61), cv::Size(64, 64)}) {
        cv::Mat grey(size, CV_8UC1);
        rng.fill(grey, cv::RNG::UNIFORM, 0, 256);
        cv::GaussianBlur(grey, grey, cv::Size(3, 3), 0);
        for (const double radio : {0.0, 0.05, 0.125, 0.5, 1.0}) {
            for (const int at_t : {1, 15, 60}) {
                EXPECT_EQ(cv::countNonZero(adaptiveIntegral(grey, at_t, radio) !=
                                           byWindowSums(grey, at_t, radio)),
                          0)
                    << size << " " << radio << " " << at_t;
            }
        }
    }
    cv::Mat large(50, 70, CV_8UC1);
    rng.fill(large, cv::RNG::UNIFORM, 0, 256);
    const cv::Mat part = large(cv::Rect(5, 7, 41, 29));
    EXPECT_EQ(cv::countNonZero(adaptiveIntegral(part, 15, 0.125) != byWindowSums(part, 15, 0.125)),
              0);
}

TEST(AdaptiveFiltersTest, NeighbourhoodsTheLibraryRefusesFailClearly) {
    const cv::Mat grey = rj::dithers::test_support::mixedPicture(20, 20);
    std::vector<std::unique_ptr<DitherAlg>> refused;
    refused.push_back(std::make_unique<AdaptiveThresholdFilter>(10, 3.0, 1));
    refused.push_back(std::make_unique<AdaptiveThresholdFilter>(1, 3.0, 2));
    refused.push_back(std::make_unique<ContourFilter>(30));
    refused.push_back(std::make_unique<DocumentFilter>(-3, 3.0));
    for (const auto& alg : refused) {
        try {
            alg->filter(grey);
            ADD_FAILURE() << alg->key().toStdString();
        } catch (const DitherError& e) {
            EXPECT_THAT(e.what(), HasSubstr("the block size must be an odd number"));
        }
    }
    // Method 3 (or 0) is the plain mean.
    EXPECT_EQ(cv::norm(AdaptiveThresholdFilter(11, 5, 3).filter(grey).mat(),
                       AdaptiveThresholdFilter(11, 5, 1).filter(grey).mat(), cv::NORM_INF),
              0);
    EXPECT_EQ(cv::norm(AdaptiveThresholdFilter(11, 5, 0).filter(grey).mat(),
                       AdaptiveThresholdFilter(11, 5, 1).filter(grey).mat(), cv::NORM_INF),
              0);
}

}  // namespace
