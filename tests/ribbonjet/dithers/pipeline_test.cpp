/*
 * Checks the path from PNG bytes or a matrix, through resampling to the size in dots, to the
 * algorithm's filter and its result. A pass-through algorithm exposes the sizing step, while real
 * ones cover transparency, errors, colour, in-place work and the timing log. Matching data
 * pointers serve as proof that pixels were not copied. Tests that await a result call ensureApp
 * first.
 */
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include "async_support.h"
#include "ribbonjet/dithers/dither_alg.h"
#include "ribbonjet/dithers/dither_error.h"
#include "ribbonjet/dithers/dither_types.h"
#include "ribbonjet/dithers/error_diffusion/colorful_dithers.h"
#include "ribbonjet/dithers/error_diffusion/error_diffusion_dithers.h"
#include "ribbonjet/models/rj_logger.h"

using namespace rj::dithers;
using rj::dithers::test_support::await;
using rj::dithers::test_support::ensureApp;

namespace {

// Hands back what reaches the algorithm.
class PipelineProbe : public DitherAlgImpl<PipelineProbe> {
public:
    static constexpr const char* kKey = "Probe";
    QString title() const override { return QStringLiteral("probe"); }
    void setParams(const std::vector<DitherParams>&) override {}
    std::vector<DitherParams> getAlgParams() const override { return {}; }
    qm::Json toJson() const override { return qm::Json::object(); }
    // Wraps the input without processing it, so the result shows the size the pipeline chose and,
    // by its data pointer, whether the pixels were copied on the way.
    ImageAfterDither filter(const cv::Mat& m) const override { return ImageAfterDither(m); }
};

// PNG is lossless, so pixel values and alpha survive the round trip. The returned array owns a
// copy, since buf dies here.
QByteArray pipelinePng(const cv::Mat& m) {
    std::vector<uchar> buf;
    cv::imencode(".png", m, buf);
    return QByteArray(reinterpret_cast<const char*>(buf.data()), qsizetype(buf.size()));
}

TEST(PipelineTest, TargetSizeInDots) {
    const PipelineProbe p;
    const cv::Mat any(10, 10, CV_8UC1, cv::Scalar(3));
    EXPECT_EQ(p.ditherImageMat(any, QSizeF(60, 40), 8).size(), QSizeF(480, 320));
    // A part of a dot rounds up: 60.01 * 8 = 480.08 becomes 481.
    EXPECT_EQ(p.ditherImageMat(any, QSizeF(60.01, 40), 8).size(), QSizeF(481, 320));
    EXPECT_EQ(p.ditherImageMat(any, QSizeF(10, 5)).size(), QSizeF(120, 60));  // 12 by default

    // Exactly the target size passes unchanged; one dot off is resampled to the target.
    const cv::Mat exact(320, 480, CV_8UC1, cv::Scalar(9));
    // The same data pointer means neither a resample nor a copy took place.
    EXPECT_EQ(p.ditherImageMat(exact, QSizeF(60, 40), 8).mat().data, exact.data);
    for (cv::Size off : {cv::Size(479, 320), cv::Size(481, 320), cv::Size(480, 321)}) {
        const cv::Mat m(off, CV_8UC1, cv::Scalar(9));
        EXPECT_EQ(p.ditherImageMat(m, QSizeF(60, 40), 8).size(), QSizeF(480, 320));
    }
    EXPECT_EQ(p.ditherImageBytes(pipelinePng(any), QSizeF(60, 40), 8).size(), QSizeF(480, 320));
}

TEST(PipelineTest, TransparentBackgroundDithersAsWhite) {
    ensureApp();
    // Colour is black everywhere and only alpha differs, so ignoring alpha would give 16 black
    // dots instead of one. At 1 x 1 with 4 dots per unit the target is 4 x 4, so no resampling
    // blurs the single opaque pixel.
    cv::Mat bgra(4, 4, CV_8UC4, cv::Scalar(0, 0, 0, 0));
    bgra.at<cv::Vec4b>(1, 1) = {0, 0, 0, 255};
    const AtkinsonDither atkinson;
    const auto fromBytes = await(atkinson.getImageDitherResult(pipelinePng(bgra), QSizeF(1, 1), 4));
    EXPECT_EQ(cv::countNonZero(fromBytes.mat() == 0), 1);
    EXPECT_EQ(fromBytes.mat().at<uchar>(1, 1), 0);
    const auto fromMat = await(atkinson.getImageDitherResultFromMat(bgra, QSizeF(1, 1), 4));
    // The matrix path must flatten transparency exactly as the byte path does.
    EXPECT_EQ(cv::countNonZero(fromMat.mat() != fromBytes.mat()), 0);
}

TEST(PipelineTest, FailuresReachTheCaller) {
    ensureApp();
    const StandardDither s;
    EXPECT_THROW(await(s.getImageDitherResult("not a picture", QSizeF(10, 10), 8)), DitherError);
    EXPECT_THROW(await(s.getImageDitherResultFromMat(cv::Mat(2, 2, CV_8UC2), QSizeF(1, 1), 8)),
                 DitherError);
    // A palette of four values a colour cannot be matched against three channels.
    qm::Json config = ColorFloydSteinbergDither().toJson();
    config["palette"] = {{0, 0, 0, 255}, {255, 255, 255, 255}};
    config["_diffusion"]["paletteChannels"] = 4;
    const auto fourValues = ColorFloydSteinbergDither::fromJson(config);
    // A try block rather than EXPECT_THROW, because the message is checked too. Without
    // ADD_FAILURE a run that throws nothing would pass.
    try {
        await(fourValues->getImageDitherResultFromMat(cv::Mat(2, 2, CV_8UC3), QSizeF(1, 1), 8));
        ADD_FAILURE() << "no error";
    } catch (const DitherError& e) {
        EXPECT_STREQ(e.what(), "image channels must be >= palette channels");
    }
}

TEST(PipelineTest, ColourPipelineKeepsColour) {
    ensureApp();
    // Four rows by six columns, which is exactly 3 x 2 at 2 dots per unit, so the pixel values can
    // be compared without resampling. The partial alpha of 40 must come through as well.
    cv::Mat bgra(4, 6, CV_8UC4, cv::Scalar(10, 20, 30, 40));
    const OriginalColorfulFilter original;
    const auto fromBytes = await(original.getImageDitherResult(pipelinePng(bgra), QSizeF(3, 2), 2));
    EXPECT_EQ(fromBytes.mat().type(), CV_8UC4);
    EXPECT_EQ(fromBytes.mat().at<cv::Vec4b>(0, 0), cv::Vec4b(10, 20, 30, 40));
    const auto fromMat = original.ditherImageMat(bgra, QSizeF(3, 2), 2);
    EXPECT_EQ(fromMat.mat().data, bgra.data);  // already the size: the very matrix
    // A colour result cannot be turned into dots, and asking for them throws.
    EXPECT_THROW(fromMat.potsBytesSync(), DitherError);
}

// Filtering a matrix handed over gives what filtering a copy gives, for every algorithm of
// the catalogue; the threshold, random-square and error-diffusion classes work in the very
// pixels handed over.
TEST(PipelineTest, FilterInPlaceGivesWhatFilterGives) {
    cv::Mat grey(37, 53, CV_8UC1);
    // The upper bound is exclusive, so values run from 0 to 255.
    cv::randu(grey, 0, 256);
    for (const auto& e : DitherTypesExt::all()) {
        const auto alg = DitherTypesExt::createDefault(e.type);
        const cv::Mat want = alg->filter(grey).mat();
        cv::Mat handed = grey.clone();
        // Taken before the move, since handed no longer refers to the pixels afterwards.
        const uchar* pixels = handed.data;
        const cv::Mat got = alg->filterInPlace(std::move(handed)).mat();
        // Stops the test on a mismatch, because cv::norm needs both matrices to have the same
        // type.
        ASSERT_EQ(got.type(), want.type()) << e.name;
        // The random squares are placed anew on every run.
        if (e.type != DitherTypes::randomSquare) {
            EXPECT_EQ(cv::norm(got, want, cv::NORM_INF), 0) << e.name;
        }
        // The range check relies on enumerator order: a type placed between atkinson and stucki is
        // expected to work in place too.
        const bool inPlace =
            e.type == DitherTypes::standard || e.type == DitherTypes::randomSquare ||
            (int(e.type) >= int(DitherTypes::atkinson) && int(e.type) <= int(DitherTypes::stucki));
        if (inPlace) {
            EXPECT_EQ(got.data, pixels) << e.name;
        }
    }
    // The byte pipeline hands its own decoded picture over; the caller's matrix is never
    // touched.
    const cv::Mat exact(40, 60, CV_8UC1, cv::Scalar(100));
    // A deep copy; plain assignment would share pixels with exact, and the comparison below could
    // never fail.
    const cv::Mat copy = exact.clone();
    // The matrix already has the target size, so no resample makes a fresh buffer, and filtering
    // in place here would overwrite the caller's grey 100.
    FloydSteinbergDither().ditherImageMat(exact, QSizeF(60, 40), 1);
    EXPECT_EQ(cv::countNonZero(exact != copy), 0);
    EXPECT_EQ(
        FloydSteinbergDither().ditherImageBytes(pipelinePng(exact), QSizeF(60, 40), 1).mat().size(),
        exact.size());
}

TEST(PipelineTest, TimingLogLine) {
    using rj::models::RJLogger;
    QStringList lines;
    // The sink holds a reference to the local lines, so it must be removed before the test
    // returns. That is why the reset comes ahead of ASSERT_FALSE, which can leave early.
    RJLogger::setSink([&](RJLogger::Level, const QString& l) { lines << l; });
    RJLogger::setLevel(RJLogger::Level::trace);
    StandardDither().ditherImageMat(cv::Mat(8, 8, CV_8UC1, cv::Scalar(1)), QSizeF(1, 1), 8);
    RJLogger::setLevel(RJLogger::Level::info);
    RJLogger::setSink({});
    ASSERT_FALSE(lines.isEmpty());
    // Only the last line is checked, so nothing may be logged after the timing. The measured
    // figure between prefix and suffix varies and is left unchecked.
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("cv_标准算法 耗时 ")))
        << lines.last().toStdString();
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("ms")));
}

}  // namespace
