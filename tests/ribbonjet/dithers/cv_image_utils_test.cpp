/*
 * Runs the picture helpers on tiny matrices whose expected pixels can be worked out by hand, from
 * decoding and greying through fitting to paper and encoding to rotation and the blank test.
 * OpenCV itself makes the encoded input and reads the encoded output back, so a helper is not
 * checked against its own counterpart. Awaited forms are held to the same results as the
 * synchronous ones. Where a helper has nothing to change, comparing data pointers shows that it
 * returned the same pixels without a copy.
 */
#include "ribbonjet/dithers/codec/cv_image_utils.h"

#include <gtest/gtest.h>

#include <QSemaphore>
#include <QThreadPool>
#include <opencv2/imgcodecs.hpp>

#include "async_support.h"
#include "ribbonjet/dithers/codec/picture_jobs.h"
#include "ribbonjet/dithers/dither_error.h"
#include "ribbonjet/dithers/image_after_dither.h"

using namespace rj::dithers;
using rj::dithers::test_support::await;
using rj::models::PrintRotateType;

namespace {

// The bytes are copied out of buf, which dies on return. PNG is lossless, so with the default
// extension colour, alpha and 16-bit depth arrive as the test set them.
QByteArray cvUtilsEncode(const cv::Mat& m, const char* ext = ".png") {
    std::vector<uchar> buf;
    cv::imencode(ext, m, buf);
    return QByteArray(reinterpret_cast<const char*>(buf.data()), qsizetype(buf.size()));
}

cv::Mat cvUtilsDecodeUnchanged(const QByteArray& b) {
    // The one-row matrix is only a header over b's bytes, and imdecode just reads them, hence the
    // const_cast. IMREAD_UNCHANGED keeps the alpha channel and depth that the tests look at.
    return cv::imdecode(cv::Mat(1, int(b.size()), CV_8UC1, const_cast<char*>(b.data())),
                        cv::IMREAD_UNCHANGED);
}

TEST(CvImageUtilsTest, DecodeMakesTransparentWhite) {
    cv::Mat bgra(1, 3, CV_8UC4);
    bgra.at<cv::Vec4b>(0, 0) = {0, 0, 0, 0};    // transparent black: white
    // Alpha is not blended: over white, half-transparent black would come out near 127, but 0 is
    // expected below.
    bgra.at<cv::Vec4b>(0, 1) = {0, 0, 0, 128};  // half-transparent black: black
    bgra.at<cv::Vec4b>(0, 2) = {255, 255, 255, 255};
    const cv::Mat g = CvImageUtils::decodeImage(cvUtilsEncode(bgra));
    ASSERT_EQ(g.type(), CV_8UC1);
    EXPECT_EQ(g.at<uchar>(0, 0), 255);
    EXPECT_EQ(g.at<uchar>(0, 1), 0);
    EXPECT_EQ(g.at<uchar>(0, 2), 255);

    // OpenCV orders channels blue, green, red, so this is pure red: 0.299 x 255 = 76.2, stored as
    // 76.
    cv::Mat bgr(2, 2, CV_8UC3, cv::Scalar(0, 0, 255));
    EXPECT_EQ(CvImageUtils::decodeImage(cvUtilsEncode(bgr)).at<uchar>(0, 0), 76);  // red's grey
    cv::Mat grey16(1, 1, CV_16UC1, cv::Scalar(65535));
    EXPECT_EQ(CvImageUtils::decodeImage(cvUtilsEncode(grey16)).type(), CV_16UC1);  // as decoded
    // Bytes that are no picture give an empty matrix here, not an exception, so a caller has to
    // test for empty.
    EXPECT_TRUE(CvImageUtils::decodeImage("not an image").empty());
    EXPECT_EQ(await(CvImageUtils::decodeImageAsync(cvUtilsEncode(bgr))).cols, 2);
}

TEST(CvImageUtilsTest, PrintableGray) {
    cv::Mat bgra(1, 2, CV_8UC4);
    bgra.at<cv::Vec4b>(0, 0) = {0, 0, 0, 0};
    // The smallest alpha above 0 already counts as ink: the black stays 0, where blending with
    // white would give 254.
    bgra.at<cv::Vec4b>(0, 1) = {0, 0, 0, 1};
    cv::Mat g = MatExt::toPrintableGray(bgra);
    EXPECT_EQ(g.at<uchar>(0, 0), 255);
    EXPECT_EQ(g.at<uchar>(0, 1), 0);

    cv::Mat grey16(1, 2, CV_16UC1);
    grey16.at<ushort>(0, 0) = 300;
    grey16.at<ushort>(0, 1) = 100;
    g = MatExt::toPrintableGray(grey16);
    EXPECT_EQ(g.at<uchar>(0, 0), 255);  // saturates, not scaled
    EXPECT_EQ(g.at<uchar>(0, 1), 100);

    // Unlike the one-channel 16-bit case above, four channels are scaled: 25600 / 256 = 100.
    // Clipping would have given 255.
    cv::Mat bgra16(1, 1, CV_16UC4, cv::Scalar(100 * 256, 100 * 256, 100 * 256, 65535));
    EXPECT_EQ(MatExt::toPrintableGray(bgra16).at<uchar>(0, 0), 100);  // scaled by 1/256

    const cv::Mat grey8(1, 1, CV_8UC1, cv::Scalar(9));
    // A grey 8-bit input comes back sharing its pixels, so writing to the result would also change
    // the source.
    EXPECT_EQ(MatExt::toPrintableGray(grey8).data, grey8.data);  // the same matrix

    try {
        MatExt::toPrintableGray(cv::Mat(1, 1, CV_8UC2));
        ADD_FAILURE();
    } catch (const DitherError& e) {
        EXPECT_STREQ(e.what(), "Unsupported image channels: 2");
    }
}

TEST(CvImageUtilsTest, ResizeToFitPaper) {
    const cv::Mat m(10, 10, CV_8UC1, cv::Scalar(7));
    // Each side is the resolution times the paper's side: 8 x 50 = 400 and 8 x 30 = 240. The
    // square source is stretched to fill it, its proportions not kept.
    EXPECT_EQ(CvImageUtils::resizeToFitPaper(m, 8, 50, 30).size(), cv::Size(400, 240));
    // A part of a pixel counts as a whole one: 8 x 50.05 = 400.4 becomes 401.
    EXPECT_EQ(CvImageUtils::resizeToFitPaper(m, 8, 50.05, 30).size(), cv::Size(401, 240));
    const cv::Mat exact(240, 400, CV_8UC1);
    EXPECT_EQ(CvImageUtils::resizeToFitPaper(exact, 8, 50, 30).data, exact.data);
    EXPECT_THROW(CvImageUtils::resizeToFitPaper(m, 8, 0, 30), DitherError);
    EXPECT_THROW(CvImageUtils::resizeToFitPaper(m, 8, 1e9, 30), DitherError);
    // The largest label a printer takes fits at the finest resolution; a huge element does not.
    EXPECT_EQ(CvImageUtils::resizeToFitPaper(m, 24, 216, 375).size(), cv::Size(5184, 9000));
    EXPECT_THROW(CvImageUtils::resizeToFitPaper(m, 12, 2000, 2000), DitherError);
    // This would be only 360 x 4812 pixels, far fewer than the 5184 x 9000 accepted above, so the
    // pixel count alone does not decide what is refused.
    EXPECT_THROW(CvImageUtils::resizeToFitPaper(m, 12, 30, 401), DitherError);
}

TEST(CvImageUtilsTest, EncodeWithTransparentWhite) {
    cv::Mat g(1, 2, CV_8UC1);
    // Only full white turns transparent; 254, one level darker, must stay opaque.
    g.at<uchar>(0, 0) = 255;
    g.at<uchar>(0, 1) = 254;
    const cv::Mat png = cvUtilsDecodeUnchanged(CvImageUtils::encodeImage(g, ".png"));
    ASSERT_EQ(png.type(), CV_8UC4);
    EXPECT_EQ(png.at<cv::Vec4b>(0, 0)[3], 0);
    EXPECT_EQ(png.at<cv::Vec4b>(0, 1)[3], 255);
    // JPEG has no alpha channel, so the same grey picture is written with three channels.
    EXPECT_EQ(cvUtilsDecodeUnchanged(CvImageUtils::encodeImage(g, ".jpg")).channels(), 3);

    const auto rec = RjFileImageExt::fromCvMat(g);
    EXPECT_EQ(rec.width, 2);
    EXPECT_EQ(rec.height, 1);
    EXPECT_EQ(rec.type, rj::models::RjFileImageType::png);
    EXPECT_TRUE(rec.fileBytes.startsWith("\x89PNG"));

    // Previews: grey results with transparency, colour results unchanged.
    const auto greyPreview = await(ImageAfterDither(g).previewImage());
    EXPECT_EQ(cvUtilsDecodeUnchanged(greyPreview.fileBytes).channels(), 4);
    const cv::Mat colour(3, 4, CV_8UC3, cv::Scalar(1, 2, 3));
    const auto colourPreview = await(ImageAfterDither(colour).previewImage());
    const cv::Mat back = cvUtilsDecodeUnchanged(colourPreview.fileBytes);
    EXPECT_EQ(back.type(), CV_8UC3);
    EXPECT_EQ(back.at<cv::Vec3b>(2, 3), cv::Vec3b(1, 2, 3));
    EXPECT_EQ(colourPreview.width, 4);
    EXPECT_EQ(FromMatExt::toRjFileImage(colour), colourPreview);
}

// The preview PNG is encoded on a picture worker: while every one is held busy the awaited task
// stays pending, and once they are free it gives what the synchronous form gives, from the
// pixels at the time of the call.
TEST(CvImageUtilsTest, PreviewIsEncodedOnAWorker) {
    rj::dithers::test_support::ensureApp();
    cv::Mat grey(300, 200, CV_8UC1);
    cv::randu(grey, 0, 256);
    // The white square gives the PNG transparent pixels beside opaque ones, so the comparison
    // covers both.
    grey(cv::Rect(0, 0, 50, 50)).setTo(255);
    ImageAfterDither result(grey.clone());
    const auto want = result.previewImageSync();
    const cv::Mat colour(20, 30, CV_8UC3, cv::Scalar(1, 2, 3));

    QThreadPool* pool = &rj::dithers::picturePool();
    const int workers = pool->maxThreadCount();
    // busy counts the blockers that have started; gate holds them until the test lets them go.
    QSemaphore busy, gate;
    for (int i = 0; i < workers; ++i) {
        pool->start([&] {
            busy.release();
            gate.acquire();
        });
    }
    // Waits until every blocker occupies a thread. Without this a preview could find a free worker
    // and be ready before the checks below.
    busy.acquire(workers);
    auto task = result.previewImage();
    // The temporary result is gone at the end of this statement, so the task must keep the pixels
    // alive by itself.
    auto colourTask = ImageAfterDither(colour).previewImage();
    result.setMat(cv::Mat(1, 1, CV_8UC1, cv::Scalar(0)));  // a later change is not seen
    EXPECT_FALSE(task.isReady());
    EXPECT_FALSE(colourTask.isReady());
    // Must come before the awaits: with the workers still held, the previews could never finish.
    gate.release(workers);

    const auto got = await(std::move(task));
    EXPECT_EQ(got, want);
    EXPECT_EQ(got.width, 200);
    EXPECT_EQ(await(std::move(colourTask)), ImageAfterDither(colour).previewImageSync());
    // The failure happens in the awaited task and reaches the caller through await, as the same
    // exception type.
    EXPECT_THROW(await(ImageAfterDither(cv::Mat(2, 2, CV_8UC2)).previewImage()), DitherError);
}

TEST(CvImageUtilsTest, RotationsAndBlankTest) {
    cv::Mat m(2, 3, CV_8UC1, cv::Scalar(255));
    m.at<uchar>(0, 0) = 0;  // top-left corner marks the orientation
    EXPECT_EQ(CvImageUtils::rotateImage(m, PrintRotateType::rotate0).data, m.data);
    // cv::Size is width then height, so the 3 wide, 2 high picture becomes 2 wide, 3 high. at()
    // takes row then column, so (0, 1) is the top-right corner.
    const cv::Mat r90 = CvImageUtils::rotateImage(m, PrintRotateType::rotate90);
    EXPECT_EQ(r90.size(), cv::Size(2, 3));
    EXPECT_EQ(r90.at<uchar>(0, 1), 0);  // clockwise: top-left goes top-right
    EXPECT_EQ(CvImageUtils::rotateImage(m, PrintRotateType::rotate180).at<uchar>(1, 2), 0);
    EXPECT_EQ(CvImageUtils::rotateImage(m, PrintRotateType::rotate270).at<uchar>(2, 0), 0);
    EXPECT_EQ(await(CvImageUtils::rotateImageAsync(m, PrintRotateType::rotate90)).at<uchar>(0, 1),
              0);

    EXPECT_FALSE(CvImageUtils::isImageBlank(cv::Mat(1, 1, CV_8UC1, cv::Scalar(254))));
    EXPECT_TRUE(CvImageUtils::isImageBlank(cv::Mat(5, 7, CV_8UC1, cv::Scalar(255))));
    // One black pixel among six is enough to make a picture not blank.
    EXPECT_FALSE(CvImageUtils::isImageBlank(m));

    // A copied result is deep: changing it leaves the source as it was.
    ImageAfterDither source(m);
    ImageAfterDither copy = source.copy();
    // Assigning a cv::Mat shares its pixels, so setTo writes into the copy's own memory; a shallow
    // copy() would show the 7 in source.
    cv::Mat shared = copy.mat();
    shared.setTo(7);
    EXPECT_EQ(source.mat().at<uchar>(0, 1), 255);
    EXPECT_EQ(source.size(), QSizeF(3, 2));
}

}  // namespace
