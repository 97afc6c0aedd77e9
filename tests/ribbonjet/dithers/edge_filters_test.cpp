// The stroke filters run at the picture's own size and meet the paper only at the end.

#include "ribbonjet/dithers/filters/edge_filters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "async_support.h"
#include "filter_test_pictures.h"
#include "ribbonjet/dithers/codec/picture_codec.h"
#include "ribbonjet/dithers/dither_error.h"

using namespace rj::dithers;
using rj::dithers::test_support::await;
using rj::dithers::test_support::ensureApp;
using ::testing::HasSubstr;

namespace {

std::set<int> edgeFiltersValuesOf(const cv::Mat& m) {
    std::set<int> v;
    for (auto it = m.begin<uchar>(); it != m.end<uchar>(); ++it) v.insert(*it);
    return v;
}

std::vector<std::unique_ptr<DitherAlg>> edgeFiltersStrokeFilters() {
    std::vector<std::unique_ptr<DitherAlg>> all;
    all.push_back(std::make_unique<CannyFilter>());
    all.push_back(std::make_unique<LineFilter>());
    all.push_back(std::make_unique<SketchFilter>());
    return all;
}

TEST(EdgeFiltersTest, ResultMeetsThePaperOnlyAtTheEnd) {
    const cv::Mat picture = rj::dithers::test_support::mixedPicture(80, 64);  // 10 x 8 mm at 8 dots
    for (const auto& alg : edgeFiltersStrokeFilters()) {
        SCOPED_TRACE(alg->key().toStdString());
        const cv::Mat own = alg->filter(picture).mat();
        ASSERT_EQ(own.size(), picture.size());
        ASSERT_EQ(own.channels(), 1);

        // The paper's size already: not resampled, black and white.
        const cv::Mat exact = alg->ditherImageMat(picture, QSizeF(10, 8), 8).mat();
        EXPECT_EQ(cv::norm(exact, own, cv::NORM_INF), 0);
        EXPECT_EQ(edgeFiltersValuesOf(exact), (std::set<int>{0, 255}));

        // Smaller paper: the finished strokes are resampled, so greys appear along them.
        const cv::Mat smaller = alg->ditherImageMat(picture, QSizeF(10, 8), 5).mat();
        EXPECT_EQ(smaller.size(), cv::Size(50, 40));
        EXPECT_GT(edgeFiltersValuesOf(smaller).size(), 2u);
        cv::Mat want;
        cv::resize(own, want, cv::Size(50, 40), 0, 0, cv::INTER_LINEAR);
        EXPECT_EQ(cv::norm(smaller, want, cv::NORM_INF), 0);

        // The bytes entry decodes, filters at the picture's size and honours the dots.
        ensureApp();
        const QByteArray png = PictureCodec::encodePng(picture);
        const cv::Mat fromBytes = await(alg->getImageDitherResult(png, QSizeF(10, 8), 5)).mat();
        EXPECT_EQ(cv::norm(fromBytes, want, cv::NORM_INF), 0);
    }
}

// A line drawing is one channel whatever it is given, and never looks at alpha.
TEST(EdgeFiltersTest, ColourAndAlphaInputs) {
    const cv::Mat bgra = rj::dithers::test_support::mixedBgraPicture();
    cv::Mat opaque = bgra.clone();
    opaque.forEach<cv::Vec4b>([](cv::Vec4b& p, const int*) { p[3] = 255; });
    for (const auto& alg : edgeFiltersStrokeFilters()) {
        const cv::Mat a = alg->filter(bgra).mat();
        const cv::Mat b = alg->filter(opaque).mat();
        EXPECT_EQ(a.channels(), 1) << alg->key().toStdString();
        EXPECT_EQ(cv::norm(a, b, cv::NORM_INF), 0) << alg->key().toStdString();
    }
}

TEST(EdgeFiltersTest, AperturesTheLibraryRefusesFailClearly) {
    const cv::Mat grey = rj::dithers::test_support::mixedPicture(20, 20);
    struct Case {
        double median;
        double laplacian;
        const char* message;
    };
    const Case cases[] = {
        {2, 5, "the median aperture must be an odd number from 1 to 255, got 2"},
        {0.5, 5, "the median aperture must be an odd number from 1 to 255, got 0"},
        {7, 4.9, "the Laplacian aperture must be an odd number from 1 to 31, got 4"},
        {7, 33, "the Laplacian aperture must be an odd number from 1 to 31, got 33"},
    };
    for (const auto& c : cases) {
        try {
            LineFilter(c.median, c.laplacian).filter(grey);
            ADD_FAILURE() << c.message;
        } catch (const DitherError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // Apertures are used truncated: 7.9 is 7.
    EXPECT_EQ(cv::norm(LineFilter(7.9, 5.5).filter(grey).mat(), LineFilter(7, 5).filter(grey).mat(),
                       cv::NORM_INF),
              0);
}

}  // namespace
