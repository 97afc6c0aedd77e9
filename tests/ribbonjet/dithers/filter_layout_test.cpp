// What every algorithm of the catalogue promises whatever picture it is handed: grey, BGR or
// BGRA in, the caller's pixels untouched, black and white out (or palette colours for the
// colour family, with the alpha channel kept).

#include <gtest/gtest.h>

#include <set>

#include "filter_test_pictures.h"
#include "ribbonjet/dithers/colorful_dithers.h"
#include "ribbonjet/dithers/dither_error.h"
#include "ribbonjet/dithers/dither_types.h"

using namespace rj::dithers;
using namespace rj::dithers::testing;

namespace {

bool isColourFamily(DitherTypes t) {
    return t == DitherTypes::colorfulOriginal || t == DitherTypes::colorFloydSteinbergDither ||
           t == DitherTypes::colorfulRetroGame || t == DitherTypes::colorVignetteFilter;
}

// The plain threshold and the classic error diffusions take grey only (their own tests).
bool takesGreyOnly(DitherTypes t) {
    return t == DitherTypes::standard ||
           (int(t) >= int(DitherTypes::atkinson) && int(t) <= int(DitherTypes::stucki));
}

std::set<int> valuesOf(const cv::Mat& m) {
    std::set<int> v;
    for (auto it = m.begin<uchar>(); it != m.end<uchar>(); ++it) v.insert(*it);
    return v;
}

TEST(FilterLayoutTest, EveryAlgorithmTakesGreyBgrAndBgra) {
    const cv::Mat pictures[] = {mixedPicture(48, 40), mixedColourPicture(48, 40),
                                mixedBgraPicture(48, 40)};
    for (const auto& e : DitherTypesExt::all()) {
        if (takesGreyOnly(e.type)) continue;
        const auto alg = DitherTypesExt::createDefault(e.type);
        for (const cv::Mat& picture : pictures) {
            SCOPED_TRACE(std::string(e.name) + " on " + std::to_string(picture.channels()));
            const cv::Mat before = picture.clone();
            cv::Mat out;
            ASSERT_NO_THROW(out = alg->filter(picture).mat());
            EXPECT_EQ(cv::norm(before, picture, cv::NORM_INF), 0) << "the caller's picture changed";
            ASSERT_EQ(out.size(), picture.size());
            ASSERT_EQ(out.depth(), CV_8U);
            if (isColourFamily(e.type)) {
                // The original passes the very picture; the others work in BGR(A).
                const bool passes = e.type == DitherTypes::colorfulOriginal;
                EXPECT_EQ(out.channels(), passes                    ? picture.channels()
                                          : picture.channels() == 4 ? 4
                                                                    : 3);
                if (picture.channels() == 4) {
                    cv::Mat alphaIn, alphaOut;
                    cv::extractChannel(picture, alphaIn, 3);
                    cv::extractChannel(out, alphaOut, 3);
                    EXPECT_EQ(cv::norm(alphaIn, alphaOut, cv::NORM_INF), 0);
                }
                continue;
            }
            ASSERT_EQ(out.channels(), 1);
            const std::set<int> values = valuesOf(out);
            if (e.type == DitherTypes::structurePreserving) {
                // A small ripple away from edges; the packing threshold settles it.
                for (int v : values) EXPECT_TRUE(v <= 4 || v >= 251) << v;
            } else {
                for (int v : values) EXPECT_TRUE(v == 0 || v == 255) << v;
            }
        }
    }
}

// The palette algorithms put out palette colours only, and a colour result has no 1-bit rows.
TEST(FilterLayoutTest, PaletteResultsHoldOnlyPaletteColours) {
    const cv::Mat bgr = mixedColourPicture();
    for (int index = 0; index < 4; ++index) {
        const RetroGameFilter retro(index);
        const cv::Mat out = retro.filter(bgr).mat();
        std::set<std::vector<int>> palette;
        for (const auto& c : RetroGameFilter::paletteOf(index)) palette.insert(c);
        for (auto it = out.begin<cv::Vec3b>(); it != out.end<cv::Vec3b>(); ++it) {
            EXPECT_TRUE(palette.count({(*it)[0], (*it)[1], (*it)[2]})) << index;
        }
        try {
            ImageAfterDither(out).potsBytesSync();
            ADD_FAILURE() << "packed a colour result";
        } catch (const DitherError& e) {
            EXPECT_STREQ(e.what(), "Only one channel image can get pots bytes");
        }
    }
}

}  // namespace
