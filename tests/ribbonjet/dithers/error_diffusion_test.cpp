#include "ribbonjet/dithers/error_diffusion/error_diffusion.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "async_support.h"
#include "ribbonjet/dithers/dither_error.h"
#include "ribbonjet/dithers/dither_types.h"
#include "ribbonjet/dithers/error_diffusion/error_diffusion_dithers.h"

using namespace rj::dithers;
using rj::dithers::test_support::await;

namespace {

cv::Mat diffusionGrey(int rows, int cols, int value) {
    return cv::Mat(rows, cols, CV_8UC1, cv::Scalar(value));
}

std::vector<int> diffusionPixels(const cv::Mat& m) {
    std::vector<int> v;
    for (int y = 0; y < m.rows; ++y) {
        for (int x = 0; x < m.cols; ++x) v.push_back(m.at<uchar>(y, x));
    }
    return v;
}

// A straightforward reading of the engine's rules, kept apart from the fast loop.
std::vector<int> diffusionReference(const IErrorDiffusion& d, std::vector<int> px, int w, int h,
                                    int t) {
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int old = px[std::size_t(y * w + x)];
            const int now = old >= t ? 255 : 0;
            px[std::size_t(y * w + x)] = now;
            const int err = old - now;
            for (int i = 0; i < d.matrixHeight(); ++i) {
                for (int j = 0; j < d.matrixWidth(); ++j) {
                    const int wgt = d.matrix()[std::size_t(i)][std::size_t(j)];
                    if (wgt == 0) continue;
                    const int tx = x + j - d.startingOffset();
                    const int ty = y + i;
                    if (tx < 0 || tx >= w || ty < 0 || ty >= h) continue;
                    double v = px[std::size_t(ty * w + tx)];
                    if (d.userShifting()) {
                        v += (wgt * err) >> d.divisor();
                    } else {
                        v += double(wgt * err) / d.divisor();
                    }
                    px[std::size_t(ty * w + tx)] = std::clamp(int(v), 0, 255);
                }
            }
        }
    }
    return px;
}

TEST(ErrorDiffusionTest, FloydSteinbergThreeByTwo) {
    const auto out = FloydSteinbergDither().filter(diffusionGrey(2, 3, 127)).mat();
    EXPECT_EQ(diffusionPixels(out), (std::vector<int>{0, 255, 0, 255, 0, 255}));
}

TEST(ErrorDiffusionTest, KernelsAsBuilt) {
    struct Case {
        IErrorDiffusion d;
        int offset;
        int divisor;
        bool shift;
    } cases[] = {
        {BaseErrorDiffusionDither::atkinsonKernel(), 1, 3, true},
        {BaseErrorDiffusionDither::burksKernel(), 2, 5, true},
        {BaseErrorDiffusionDither::floydSteinbergKernel(), 1, 4, true},
        {BaseErrorDiffusionDither::jarvisJudiceNinkeKernel(), 2, 48, false},
        {BaseErrorDiffusionDither::sierra2dKernel(), 2, 4, true},
        {BaseErrorDiffusionDither::sierra3dKernel(), 2, 5, true},
        {BaseErrorDiffusionDither::sierraLiteKernel(), 1, 2, true},
        {BaseErrorDiffusionDither::stuckiKernel(), 2, 42, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.d.startingOffset(), c.offset);
        EXPECT_EQ(c.d.divisor(), c.divisor);
        EXPECT_EQ(c.d.userShifting(), c.shift);
    }
    EXPECT_THROW(IErrorDiffusion::fromDitherConfig({}, 4, true), DitherError);
}

// Every kernel on gradients, noise and odd sizes (width 1 included) against the reference.
TEST(ErrorDiffusionTest, FastLoopMatchesTheRules) {
    std::vector<std::unique_ptr<BaseErrorDiffusionDither>> kernels;
    kernels.push_back(std::make_unique<AtkinsonDither>());
    kernels.push_back(std::make_unique<BurksDither>());
    kernels.push_back(std::make_unique<FloydSteinbergDither>());
    kernels.push_back(std::make_unique<JarvisJudiceNinkeDither>());
    kernels.push_back(std::make_unique<Sierra2dDither>());
    kernels.push_back(std::make_unique<Sierra3dDither>());
    kernels.push_back(std::make_unique<SierraLiteDither>());
    kernels.push_back(std::make_unique<StuckiDither>());
    // A stored kernel of its own (negative weights, a wide row) runs through the generic loop.
    kernels.push_back(std::make_unique<BaseErrorDiffusionDither>(
        IErrorDiffusion::fromDitherConfig({{0, 0, 0, 9, -2, 1}, {1, 2, 3, 2, 1, 0}}, 3, true),
        QStringLiteral("own")));
    // One whose first row starts in column 0: its first weight goes to the next pixel.
    kernels.push_back(std::make_unique<BaseErrorDiffusionDither>(
        IErrorDiffusion::fromDitherConfig({{7, 0, 0}, {3, 5, 1}}, 4, true),
        QStringLiteral("col0")));
    cv::RNG rng(7);
    for (const auto& k : kernels) {
        const IErrorDiffusion& d = k->iErrorDiffusion();
        for (auto [w, h] : std::vector<std::pair<int, int>>{{1, 9}, {2, 3}, {7, 5}, {37, 23}}) {
            cv::Mat m(h, w, CV_8UC1);
            rng.fill(m, cv::RNG::UNIFORM, 0, 256);
            for (int t : {1, 100, 128, 200}) {
                const auto want = diffusionReference(d, diffusionPixels(m), w, h, t);
                const QByteArray got = d.diffuseImage(
                    QByteArray(reinterpret_cast<const char*>(m.data), w * h), w, h, t);
                std::vector<int> g;
                for (char c : got) g.push_back(static_cast<unsigned char>(c));
                EXPECT_EQ(g, want)
                    << k->title().toStdString() << " " << w << "x" << h << " t=" << t;
            }
        }
    }
}

// The engine's fast paths against the reference on rows wide enough for every one of them
// (whole blocks, partial blocks, the last pixels, rows in pairs and one left over), with
// kernels that take each path: weights at and past the 16-bit bound, shifts past 15,
// divisors that do and do not divide by multiplication, a row with no weights, and own-row
// weights beyond the next two pixels.
TEST(ErrorDiffusionTest, FastPathsMatchTheRulesOnWideRows) {
    struct Case {
        const char* name;
        IErrorDiffusion d;
    } cases[] = {
        {"Stucki", BaseErrorDiffusionDither::stuckiKernel()},
        {"Sierra3D", BaseErrorDiffusionDither::sierra3dKernel()},
        {"Floyd-Steinberg", BaseErrorDiffusionDither::floydSteinbergKernel()},
        {"weights 128", IErrorDiffusion::fromDitherConfig({{0, 0, 128}, {-128, 128, 1}}, 9, false)},
        {"weights 129", IErrorDiffusion::fromDitherConfig({{0, 0, 129}, {-129, 200, 3}}, 9, false)},
        {"shift 20", IErrorDiffusion::fromDitherConfig({{0, 0, 7}, {3, 5, 1}}, 20, true)},
        {"shift 0", IErrorDiffusion::fromDitherConfig({{0, 0, 1}, {1, -1, 1}}, 0, true)},
        {"divide 1", IErrorDiffusion::fromDitherConfig({{0, 0, 1}, {1, 1, 1}}, 1, false)},
        {"divide 7919", IErrorDiffusion::fromDitherConfig({{0, 0, 90}, {60, 128, 1}}, 7919, false)},
        {"divide 40000",
         IErrorDiffusion::fromDitherConfig({{0, 0, 90}, {60, 128, 1}}, 40000, false)},
        {"gap row",
         IErrorDiffusion::fromDitherConfig({{0, 0, 5, 3}, {0, 0, 0, 0}, {1, 2, 3, 1}}, 4, true)},
        {"long own row",
         IErrorDiffusion::fromDitherConfig({{0, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}}, 3, true)},
        {"column 0", IErrorDiffusion::fromDitherConfig({{7, 0, 0}, {3, 5, 1}}, 4, true)},
    };
    cv::RNG rng(5);
    for (const auto& c : cases) {
        for (auto [w, h] : std::vector<std::pair<int, int>>{
                 {16, 4}, {17, 3}, {131, 9}, {300, 5}, {257, 2}, {1000, 6}}) {
            cv::Mat m(h, w, CV_8UC1);
            rng.fill(m, cv::RNG::UNIFORM, 0, 256);
            for (int t : {0, 1, 128, 255, 256}) {
                const auto want = diffusionReference(c.d, diffusionPixels(m), w, h, t);
                const QByteArray got = c.d.diffuseImage(
                    QByteArray(reinterpret_cast<const char*>(m.data), w * h), w, h, t);
                std::vector<int> g;
                for (char ch : got) g.push_back(static_cast<unsigned char>(ch));
                EXPECT_EQ(g, want) << c.name << " " << w << "x" << h << " t=" << t;
            }
        }
    }
}

TEST(ErrorDiffusionTest, EdgeRules) {
    // Shift mode floors: -1 >> 4 is -1, so a white pixel's small error still darkens.
    const auto fs = BaseErrorDiffusionDither::floydSteinbergKernel();
    const QByteArray row = fs.diffuseImage(QByteArray("\xFF\x01", 2), 2, 1, 255);
    EXPECT_EQ(QByteArray("\xFF\x00", 2), row);

    // At exactly the threshold the error-diffusion classes give white, StandardDither black.
    EXPECT_EQ(FloydSteinbergDither().filter(diffusionGrey(1, 1, 128)).mat().at<uchar>(0, 0), 255);
    EXPECT_EQ(diffusionPixels(StandardDither(128).filter(diffusionGrey(2, 2, 128)).mat()),
              (std::vector<int>(4, 0)));
    EXPECT_EQ(diffusionPixels(StandardDither(128).filter(diffusionGrey(1, 1, 129)).mat()),
              (std::vector<int>{255}));

    // A width-1 image still dithers every row.
    const auto tall = AtkinsonDither().filter(diffusionGrey(6, 1, 127)).mat();
    for (int v : diffusionPixels(tall)) EXPECT_TRUE(v == 0 || v == 255);

    // The caller's pixels are not changed.
    const cv::Mat in = diffusionGrey(3, 3, 100);
    FloydSteinbergDither().filter(in);
    EXPECT_EQ(diffusionPixels(in), std::vector<int>(9, 100));

    // A colour matrix is refused, not read past.
    EXPECT_THROW(FloydSteinbergDither().filter(cv::Mat(2, 2, CV_8UC3)), DitherError);
    EXPECT_THROW(fs.diffuseImage(QByteArray(5, '\0'), 3, 2, 128), DitherError);
}

TEST(ErrorDiffusionTest, RunsOnAWorkerWithASnapshot) {
    rj::dithers::test_support::ensureApp();
    StuckiDither alg;
    cv::Mat m(40, 50, CV_8UC1);
    cv::randu(m, 0, 256);
    const cv::Mat want = alg.filter(m).mat();
    auto task = alg.getImageFilterResultFromOriMat(m);
    alg.threshold = 10;  // a change during the run only affects later runs
    const ImageAfterDither got = await(std::move(task));
    EXPECT_EQ(cv::countNonZero(got.mat() != want), 0);

    // Two runs at once do not disturb each other.
    StandardDither a(50), b(200);
    auto ta = a.getImageFilterResultFromOriMat(m);
    auto tb = b.getImageFilterResultFromOriMat(m);
    EXPECT_EQ(cv::countNonZero(await(std::move(ta)).mat() != StandardDither(50).filter(m).mat()),
              0);
    EXPECT_EQ(cv::countNonZero(await(std::move(tb)).mat() != StandardDither(200).filter(m).mat()),
              0);

    // A failure inside the job reaches the awaiting caller.
    EXPECT_THROW(await(alg.getImageFilterResultFromOriMat(cv::Mat(2, 2, CV_8UC3))), DitherError);
    EXPECT_EQ(await(BaseErrorDiffusionDither::floydSteinbergKernel().diffuseImageAsync(
                  QByteArray(6, char(127)), 3, 2, 128)),
              QByteArray("\x00\xFF\x00\xFF\x00\xFF", 6));
}

}  // namespace
