// The binarisers that look past the pixel: flat areas, the fixed noise, text regions, and the
// tattoo stencil diffusion.

#include "ribbonjet/dithers/filters/structure_binarisers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "filter_test_pictures.h"
#include "ribbonjet/dithers/dither_error.h"
#include "ribbonjet/dithers/error_diffusion/error_diffusion_dithers.h"
#include "ribbonjet/dithers/filters/bilateral_smoothing.h"

using namespace rj::dithers;
using ::testing::HasSubstr;

namespace {

cv::Mat structureRamp(int rows = 4) {
    cv::Mat m(rows, 256, CV_8UC1);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < 256; ++x) m.at<uchar>(y, x) = uchar(x);
    }
    return m;
}

// On flat areas (no gradient) these are plain thresholds: white from the threshold up.
TEST(StructureBinarisersTest, FlatAreasArePlainThresholds) {
    for (int v : {0, 99, 100, 128, 254}) {
        const cv::Mat flat(9, 9, CV_8UC1, cv::Scalar(v));
        GradientDomainDither g;
        g.threshold = 100;
        EXPECT_EQ(g.filter(flat).mat().at<uchar>(4, 4), v >= 100 ? 255 : 0) << v;
        BlueNoiseDither quiet;
        quiet.noiseStrength = 0;
        EXPECT_EQ(quiet.filter(flat).mat().at<uchar>(4, 4), v >= 128 ? 255 : 0) << v;
    }
    // Contrast 0 turns every grey into 128: white without noise.
    BlueNoiseDither flatContrast;
    flatContrast.noiseStrength = 0;
    flatContrast.contrast = 0;
    EXPECT_EQ(cv::countNonZero(flatContrast.filter(structureRamp()).mat()), 4 * 256);
    // Contrast 50 leaves the picture as it is.
    BlueNoiseDither plain;
    plain.noiseStrength = 0;
    const cv::Mat r = structureRamp();
    EXPECT_EQ(cv::countNonZero(plain.filter(r).mat()), 4 * 128);

    // Away from strong edges the structure binariser ripples by at most 4.
    StructurePreservingDither s;
    const cv::Mat out = s.filter(cv::Mat(20, 40, CV_8UC1, cv::Scalar(200))).mat();
    for (auto it = out.begin<uchar>(); it != out.end<uchar>(); ++it) {
        EXPECT_TRUE(*it <= 4 || *it >= 251) << int(*it);
    }
    EXPECT_NE(cv::countNonZero(out != 255), 0);
    s.blockSize = 16;
    EXPECT_THROW(s.filter(out), DitherError);
}

TEST(StructureBinarisersTest, BlueNoiseField) {
    const NoiseField a = BlueNoiseDither::generateBlueNoise(40, 30, 0);
    const NoiseField b = BlueNoiseDither::generateBlueNoise(40, 30, 0);
    EXPECT_EQ(a.values, b.values);
    for (double v : a.values) {
        EXPECT_GE(v, 0.0);
        EXPECT_LE(v, 1.0);
    }
    // The first draws of SplitMix64 from 42, top 53 bits.
    const NoiseField raw = BlueNoiseDither::generateBlueNoise(3, 1, 0);
    EXPECT_EQ(raw.values[0], double(0xBDD732262FEB6E95ULL >> 11) * 0x1.0p-53);
    EXPECT_EQ(raw.values[1], double(0x28EFE333B266F103ULL >> 11) * 0x1.0p-53);

    // Pattern 3 leaves the draws as they are; so does a field without interior cells. Border
    // cells are never sharpened.
    const NoiseField drawn = BlueNoiseDither::generateBlueNoise(40, 30, 3);
    EXPECT_EQ(BlueNoiseDither::generateBlueNoise(40, 2, 1).values,
              std::vector<double>(drawn.values.begin(), drawn.values.begin() + 80));
    EXPECT_EQ(a.at(0, 0), drawn.at(0, 0));
    EXPECT_EQ(a.at(39, 29), drawn.at(39, 29));
    EXPECT_NE(a.at(5, 5), drawn.at(5, 5));

    const cv::Mat picture = rj::dithers::test_support::mixedPicture();
    const BlueNoiseDither d;
    EXPECT_EQ(cv::norm(d.filter(picture).mat(), d.filter(picture).mat(), cv::NORM_INF), 0);
}

// Runs `body` with the image library on 1, 2 and many threads, and puts its setting back.
template <class F>
void structureOnEachThreadCount(F body) {
    const int cores = cv::getNumThreads();
    for (int threads : {1, 2, std::max(8, cores)}) {
        cv::setNumThreads(threads);
        body(threads);
    }
    cv::setNumThreads(cores);
}

// The smoothing is the library's bilateral filter on one core, dot for dot, on any number of
// threads: rows that end inside and past whole groups of 16 and 8 dots, one-dot pictures, a
// picture cut out of a larger one (it borrows its neighbours as the library does), and every
// colour spread the detail levels give (0 stands for detail level 100).
TEST(StructureBinarisersTest, StructureSmoothingIsTheLibrarysFilterOnAnyNumberOfThreads) {
    const cv::Mat large = rj::dithers::test_support::mixedPicture(230, 170);
    cv::Mat noise(40, 61, CV_8UC1);
    cv::RNG(5).fill(noise, cv::RNG::UNIFORM, 0, 256);
    const std::vector<cv::Mat> pictures{large,
                                        large(cv::Rect(17, 30, 150, 90)),
                                        noise,
                                        noise.colRange(0, 24),
                                        noise.colRange(0, 37).rowRange(0, 3),
                                        noise.colRange(0, 1),
                                        noise.rowRange(0, 1)};
#if defined(__GNUC__) && defined(__x86_64__)
    // Where the wide kernel can run it must have agreed with the library at its first use.
    EXPECT_EQ(bilateralSmoothingHasWideKernel(),
              __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("fma"));
#endif
    for (double sigmaColor : {0.0, 1.0, 13.0, 50.0, 99.0}) {
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            const cv::Mat& p = pictures[i];
            cv::setNumThreads(1);
            cv::Mat library;
            cv::bilateralFilter(p, library, -1, sigmaColor, 15);
            structureOnEachThreadCount([&](int threads) {
                const cv::Mat ours = bilateralSmoothing(p, sigmaColor, 15);
                ASSERT_EQ(ours.size(), p.size());
                EXPECT_EQ(cv::norm(ours, library, cv::NORM_INF), 0)
                    << "picture " << i << " sigma " << sigmaColor << " threads " << threads;
            });
        }
    }
}

// The whole binariser gives the same dots on 1, 2 and many threads, at every detail level.
TEST(StructureBinarisersTest, StructureDotsSameOnAnyNumberOfThreads) {
    // Large enough to be cut into several bands of rows.
    const cv::Mat picture = rj::dithers::test_support::mixedPicture(320, 240);
    for (int detail : {1, 50, 100}) {
        StructurePreservingDither d;
        d.detailLevel = detail;
        cv::Mat first;
        structureOnEachThreadCount([&](int threads) {
            StructurePreservingDither::forgetSmoothedPictures();
            const cv::Mat dots = d.filter(picture).mat();
            if (first.empty()) first = dots;
            EXPECT_EQ(cv::norm(dots, first, cv::NORM_INF), 0)
                << "detail level " << detail << " threads " << threads;
        });
    }
}

// Moving the weight or the block size reuses the smoothing of the picture (it is not worked
// out again); the dots are those of a run from scratch. Another detail level, or a new
// picture in the same buffer, is smoothed afresh.
TEST(StructureBinarisersTest, StructureSmoothingKeptForOtherSliders) {
    cv::Mat picture = rj::dithers::test_support::mixedPicture(160, 120);
    const auto fresh = [](const StructurePreservingDither& d, const cv::Mat& m) {
        StructurePreservingDither::forgetSmoothedPictures();
        return d.filter(m).mat();
    };
    StructurePreservingDither d;
    StructurePreservingDither::forgetSmoothedPictures();
    std::uint64_t runs = StructurePreservingDither::smoothingsDone();
    d.filter(picture);
    EXPECT_EQ(StructurePreservingDither::smoothingsDone(), runs + 1);
    EXPECT_EQ(StructurePreservingDither::keptSmoothedPictures(), 1u);
    struct Change {
        double weight;
        int block;
        int detail;
        bool smooths;
    };
    for (const Change& c :
         {Change{0.2, 15, 50, false}, Change{0.7, 31, 50, false}, Change{1.0, 3, 50, false},
          Change{0.7, 15, 80, true}, Change{0.3, 9, 80, false}, Change{0.7, 15, 50, true}}) {
        // Only the last picture stays kept: a change of level goes back to a fresh smoothing.
        StructurePreservingDither::forgetSmoothedPictures();
        d.filter(picture);
        d.structureWeight = c.weight;
        d.blockSize = c.block;
        const bool levelChanged = d.detailLevel != c.detail;
        d.detailLevel = c.detail;
        runs = StructurePreservingDither::smoothingsDone();
        const cv::Mat kept = d.filter(picture).mat().clone();
        EXPECT_EQ(StructurePreservingDither::smoothingsDone(), runs + (levelChanged ? 1 : 0))
            << c.weight << " " << c.block << " " << c.detail;
        EXPECT_EQ(levelChanged, c.smooths);
        EXPECT_EQ(cv::norm(kept, fresh(d, picture), cv::NORM_INF), 0)
            << c.weight << " " << c.block << " " << c.detail;
    }
    // Other pixels in the very buffer: not the kept result.
    StructurePreservingDither::forgetSmoothedPictures();
    const cv::Mat before = d.filter(picture).mat().clone();
    cv::rectangle(picture, cv::Rect(20, 20, 60, 40), cv::Scalar(250), -1);
    runs = StructurePreservingDither::smoothingsDone();
    const cv::Mat after = d.filter(picture).mat().clone();
    EXPECT_EQ(StructurePreservingDither::smoothingsDone(), runs + 1);
    EXPECT_NE(cv::norm(before, after, cv::NORM_INF), 0);
    EXPECT_EQ(cv::norm(after, fresh(d, picture), cv::NORM_INF), 0);
    // Detail level 0 does not smooth and keeps nothing.
    StructurePreservingDither::forgetSmoothedPictures();
    d.detailLevel = 0;
    runs = StructurePreservingDither::smoothingsDone();
    d.filter(picture);
    EXPECT_EQ(StructurePreservingDither::smoothingsDone(), runs);
    EXPECT_EQ(StructurePreservingDither::keptSmoothedPictures(), 0u);
}

TEST(StructureBinarisersTest, TextRegionsOnBlankPages) {
    const cv::Mat white(30, 40, CV_8UC1, cv::Scalar(255));
    EXPECT_EQ(cv::countNonZero(RegionAdaptiveDither().filter(white).mat()), 30 * 40);
    EXPECT_EQ(cv::countNonZero(DocumentOptimizedDither().filter(white).mat()), 30 * 40);
    const auto regions = DocumentOptimizedDither().detectContentRegions(white);
    EXPECT_EQ(cv::countNonZero(regions.text), 0);
    EXPECT_EQ(cv::countNonZero(regions.lines), 0);

    // Text is found where the page has it, and nowhere on the flat background.
    const cv::Mat page = rj::dithers::test_support::mixedPicture(120, 80);
    const cv::Mat mask = RegionAdaptiveDither::textMask(page, 50);
    EXPECT_GT(cv::countNonZero(mask), 0);
    EXPECT_LT(cv::countNonZero(mask), 120 * 80);
}

// A flat grey page has no text: the region dither is then Floyd-Steinberg with the error
// amplified by photoEnhance; at 0 the printed share equals the plain engine's.
TEST(StructureBinarisersTest, PhotoAreasDiffuse) {
    const cv::Mat grey(32, 32, CV_8UC1, cv::Scalar(96));
    RegionAdaptiveDither plain;
    plain.photoEnhance = 0;
    const cv::Mat out = plain.filter(grey).mat();
    const cv::Mat fs = FloydSteinbergDither().filter(grey).mat();
    EXPECT_NEAR(cv::countNonZero(out), cv::countNonZero(fs), 32 * 32 * 0.02);
    EXPECT_NEAR(cv::countNonZero(out) / double(32 * 32), 96 / 255.0, 0.03);
}

// A page too small for edges or variance has no text or lines: every pixel follows the
// picture rule, whose threshold depends on the grey band and whose spreader on the strength.
TEST(StructureBinarisersTest, DocumentPictureRule) {
    struct Case {
        std::vector<uchar> row;
        int threshold;
        int imageDithering;
        std::vector<uchar> want;
    };
    const Case cases[] = {
        // 60 ... 200: round(threshold x 0.9); 222 gives 200, 223 gives 201.
        {{200}, 222, 60, {255}},
        {{200}, 223, 60, {0}},
        // Above 200: round(threshold x 1.2) limited to 255; 167 gives 200, 168 gives 202.
        {{201}, 167, 60, {255}},
        {{201}, 168, 60, {0}},
        {{254}, 255, 60, {0}},
        // Below 60: round(threshold x 0.7); 80 gives 56.
        {{56}, 80, 60, {255}},
        {{55}, 80, 60, {0}},
        // Error 100 to the right: 7/16 x 0.994 gives 43 below 72 %, the enhanced 5/42 x 1.008
        // gives 12 from 72 % on; 80 + 43 passes the threshold of 115, 80 + 12 does not.
        {{100, 80}, 128, 71, {0, 255}},
        {{100, 80}, 128, 72, {0, 0}},
        {{100, 80}, 128, 0, {0, 0}},
    };
    for (const auto& c : cases) {
        DocumentOptimizedDither d;
        d.threshold = c.threshold;
        d.imageDithering = c.imageDithering;
        const cv::Mat row(1, int(c.row.size()), CV_8UC1, const_cast<uchar*>(c.row.data()));
        const cv::Mat out = d.filter(row).mat();
        EXPECT_EQ(std::vector<uchar>(out.begin<uchar>(), out.end<uchar>()), c.want)
            << int(c.row[0]) << " at " << c.threshold << ", " << c.imageDithering << " %";
    }
}

TEST(StructureBinarisersTest, StencilDiffusion) {
    // 128 is black, 129 white.
    EXPECT_EQ(KVRTattooFilterBase::applyImprovedDithering(cv::Mat(1, 1, CV_8UC1, cv::Scalar(128)))
                  .at<uchar>(0),
              0);
    EXPECT_EQ(KVRTattooFilterBase::applyImprovedDithering(cv::Mat(1, 1, CV_8UC1, cv::Scalar(129)))
                  .at<uchar>(0),
              255);
    struct Case {
        std::vector<uchar> row;
        std::vector<uchar> want;
    };
    const Case cases[] = {
        // 5 x 7/48 = 0.73 is lost by truncation; 200 + 0.73 stays 200.
        {{5, 200}, {0, 255}},
        // 130 - 255 = -125: -18.2 and -13.0 take 140 and 142 to 121 and 128 (toward zero).
        {{130, 140, 142}, {255, 0, 255}},
        // Error pushing below 0 is cut: 0 - 125 x 7/48 clamps to 0 and stays there.
        {{130, 0, 255}, {255, 0, 255}},
    };
    for (const auto& c : cases) {
        const cv::Mat row(1, int(c.row.size()), CV_8UC1, const_cast<uchar*>(c.row.data()));
        const cv::Mat out = KVRTattooFilterBase::applyImprovedDithering(row);
        EXPECT_EQ(std::vector<uchar>(out.begin<uchar>(), out.end<uchar>()), c.want);
    }

    // The stencil diffusion shares its weights with Jarvis-Judice-Ninke; at threshold 129 the
    // two print the same amount of black everywhere, apart from rounding.
    const cv::Mat picture = rj::dithers::test_support::mixedPicture(160, 120);
    const cv::Mat prepared = KVRTattooFilter().prepare(picture);
    const cv::Mat stencil = KVRTattooFilterBase::applyImprovedDithering(prepared);
    JarvisJudiceNinkeDither jjn;
    jjn.threshold = 129;
    const cv::Mat classic = jjn.filter(prepared).mat();
    for (int y = 0; y < 120; y += 20) {
        for (int x = 0; x < 160; x += 20) {
            const cv::Rect cell(x, y, 20, 20);
            EXPECT_NEAR(cv::mean(stencil(cell))[0], cv::mean(classic(cell))[0], 255 * 0.03) << cell;
        }
    }
    EXPECT_LT(cv::countNonZero(stencil != classic), 120 * 160 / 20);

    // Settings a filter does not read change nothing.
    KVRTattooFilter kvr;
    OriginalFromKVRFilter original;
    const cv::Mat k0 = kvr.filter(picture).mat();
    const cv::Mat o0 = original.filter(picture).mat();
    kvr.sharpenStrength = 9;
    original.sharpenStrength = 9;
    original.clipLimit = 1;
    original.tileSize = 200;
    EXPECT_EQ(cv::norm(kvr.filter(picture).mat(), k0, cv::NORM_INF), 0);
    EXPECT_EQ(cv::norm(original.filter(picture).mat(), o0, cv::NORM_INF), 0);

    // A tile grid finer than the picture is refused.
    kvr.tileSize = 121;
    try {
        kvr.filter(picture);
        ADD_FAILURE() << "tile grid";
    } catch (const DitherError& e) {
        EXPECT_THAT(e.what(), HasSubstr("the contrast tile grid 121 x 121 does not fit"));
    }
}

}  // namespace
