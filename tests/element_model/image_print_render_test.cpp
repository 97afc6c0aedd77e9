#include "element_model/pictures/image_print_render.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <opencv2/imgproc.hpp>

#include "ribbonjet/dithers/codec/picture_codec.h"
#include "ribbonjet/dithers/error_diffusion/error_diffusion_dithers.h"
#include "support/await_task.h"

using namespace qm::model;
using qm::ImageBoxFit;
using rj::dithers::PictureCodec::encodePng;
using rj::dithers::RjFileImageExt::fromFileBytes;

namespace {

// How many pixels of a one-channel result are printed dots.
int dots(const cv::Mat& m) {
    return m.rows * m.cols - cv::countNonZero(m >= 128);
}

TEST(ImagePrintRender, TransformationsRunRotateFlipCropThenColour) {
    // 2 x 3: 1 2 3 / 4 5 6. One turn counter-clockwise gives 3 6 / 2 5 / 1 4; the flip of
    // left and right 6 3 / 5 2 / 4 1; the right half 3 / 2 / 1.
    const cv::Mat m = (cv::Mat_<uchar>(2, 3) << 1, 2, 3, 4, 5, 6);
    ImageTransformOptions o{
        .rotationTurns = 1, .flipX = true, .cropRect = QRectF(QPointF(0.5, 0), QPointF(1, 1))};
    cv::Mat out = applyTransformations(m, o);
    EXPECT_EQ(out.size(), cv::Size(1, 3));
    EXPECT_EQ(std::vector<uchar>(out.begin<uchar>(), out.end<uchar>()),
              (std::vector<uchar>{3, 2, 1}));

    // The colour matrix comes last and gives BGRA: doubling red of the grey picture.
    o.colorMatrix = std::vector<double>{2, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
    out = applyTransformations(m, o);
    ASSERT_EQ(out.type(), CV_8UC4);
    EXPECT_EQ(out.at<cv::Vec4b>(0, 0), cv::Vec4b(3, 3, 6, 255));

    o.colorMatrix = std::vector<double>{1, 0, 0};
    EXPECT_THROW(applyTransformations(m, o), rj::dithers::DitherError);
}

// A PNG whose header declares 8000 x 8000 (a small crafted file: the real one is 249 KB): it
// decodes within the limit, but the workbench's preparation took 577 MB. Refused from its
// header before anything is decoded.
TEST(ImagePrintRender, PictureBeyondThePreparationLimitIsRefused) {
    qm::test::coreApp();
    QByteArray png = encodePng(cv::Mat(2, 2, CV_8UC1, cv::Scalar(0)));
    ASSERT_EQ(png.mid(12, 4), QByteArray("IHDR"));
    for (int k = 0; k < 4; ++k) {
        png[16 + k] = char((8000u >> (24 - 8 * k)) & 0xff);  // width
        png[20 + k] = char((8000u >> (24 - 8 * k)) & 0xff);  // height
    }
    const quint32 crc =
        quint32(::crc32(0, reinterpret_cast<const Bytef*>(png.constData() + 12), 17));
    for (int k = 0; k < 4; ++k) png[29 + k] = char((crc >> (24 - 8 * k)) & 0xff);
    EXPECT_EQ(rj::dithers::PictureCodec::probe(png).size, QSize(8000, 8000));

    rj::dithers::StandardDither alg;
    const ImagePrintRequest r{rj::models::RjFileImage{png, 8000, 8000}, 8,
                              ImageBoxFit::containCenter, QSizeF(100, 150)};
    auto done = qm::test::awaitTask(renderImageForPrint(alg, r));
    const auto error = done.errorAs<rj::dithers::PictureDecodeError>();
    ASSERT_TRUE(error);
    EXPECT_NE(std::string(error->what()).find("too large to prepare for print: 8000 x 8000"),
              std::string::npos)
        << error->what();
}

// A 35 megapixel photo is beyond what preparing it at its own size may take; it is decoded
// scaled down instead (placement is in millimetres, so only its resolution changes): the
// label comes out as from the whole photo, and the editor's colour matrix gives the smaller
// picture with its own size.
TEST(ImagePrintRender, LargeJpegIsPreparedScaledDown) {
    qm::test::coreApp();
    cv::Mat photo(5000, 7000, CV_8UC1, cv::Scalar(255));
    photo(cv::Rect(0, 0, 3500, 5000)).setTo(0);  // the left half black
    const QByteArray jpg = rj::dithers::PictureCodec::encodeJpeg(photo);
    photo.release();

    rj::dithers::StandardDither alg;
    ImagePrintRequest r{rj::models::RjFileImage{jpg, 7000, 5000}, 8, ImageBoxFit::containCenter,
                        QSizeF(100, 150)};
    auto done = qm::test::awaitTask(renderImageForPrint(alg, r));
    ASSERT_TRUE(done.value);
    cv::Mat m = done.value->ditherResult.mat();
    EXPECT_EQ(m.size(), cv::Size(800, 572));  // 100 x 71.4 mm: 7 to 5 kept
    EXPECT_EQ(dots(m(cv::Rect(0, 0, 390, 572))), 390 * 572);
    EXPECT_EQ(dots(m(cv::Rect(410, 0, 390, 572))), 0);

    // The crop is a fraction of the picture, whatever size it was decoded at.
    r.cropOptions = ImageTransformOptions{.cropRect = QRectF(QPointF(0.5, 0), QPointF(1, 1))};
    m = renderImageForPrintSync(alg, r).ditherResult.mat();
    EXPECT_EQ(m.size(), cv::Size(800, 1144));  // about 3.5 to 5
    EXPECT_EQ(dots(m), 0);

    VisualEffectTemplate filter;
    filter.colorMatrix = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
    const CropResult edited{
        jpg, std::make_shared<const CropTransformTemplate>(ImageTransformOptions{}, filter)};
    auto filtered = qm::test::awaitTask(currentRjFileImage(edited));
    ASSERT_TRUE(filtered.value);
    EXPECT_EQ(QSize(filtered.value->width, filtered.value->height), QSize(6125, 4375));
}

TEST(ImagePrintRender, FitsCropsAndTurnsBeforeDithering) {
    qm::test::coreApp();  // tasks start at once, and image plug-ins need the app
    rj::dithers::StandardDither alg;
    // A black picture of 100 x 50 pixels.
    const cv::Mat black(50, 100, CV_8UC3, cv::Scalar(0, 0, 0));
    ImagePrintRequest r{fromFileBytes(encodePng(black)), 8, ImageBoxFit::containCenter,
                        QSizeF(40, 30)};
    struct Case {
        ImageBoxFit fit;
        cv::Size dots;                                      // 8 dots a millimetre
    } cases[] = {{ImageBoxFit::containCenter, {320, 160}},  // 40 x 20 mm
                 {ImageBoxFit::containTopLeft, {320, 160}},
                 {ImageBoxFit::fill, {320, 240}}};  // stretched to 40 x 30 mm
    for (const Case& c : cases) {
        r.fit = c.fit;
        auto done = qm::test::awaitTask(renderImageForPrint(alg, r));
        ASSERT_TRUE(done.value) << qm::toString(c.fit).toStdString();
        const cv::Mat& m = done.value->ditherResult.mat();
        EXPECT_EQ(m.size(), c.dots) << qm::toString(c.fit).toStdString();
        EXPECT_EQ(dots(m), m.rows * m.cols);
    }

    // A high picture on a wide paper turns when asked to, and only then.
    const cv::Mat high(60, 30, CV_8UC1, cv::Scalar(0));
    r = ImagePrintRequest{fromFileBytes(encodePng(high)), 8, ImageBoxFit::containCenter,
                          QSizeF(100, 50)};
    EXPECT_EQ(renderImageForPrintSync(alg, r).ditherResult.mat().size(), cv::Size(200, 400));
    r.rotateOptions = RotateOptions::clockwise90;
    EXPECT_EQ(renderImageForPrintSync(alg, r).ditherResult.mat().size(), cv::Size(800, 400));
    r.rotateOptions = RotateOptions::clockwise180;  // not a quarter turn: left as it is
    EXPECT_EQ(renderImageForPrintSync(alg, r).ditherResult.mat().size(), cv::Size(200, 400));

    // Clockwise and counter-clockwise differ: a mark at the top of the picture ends right or
    // left.
    cv::Mat marked(60, 30, CV_8UC1, cv::Scalar(255));
    marked(cv::Rect(0, 0, 30, 10)).setTo(0);
    r.image = fromFileBytes(encodePng(marked));
    r.rotateOptions = RotateOptions::clockwise90;
    cv::Mat m = renderImageForPrintSync(alg, r).ditherResult.mat();
    EXPECT_LT(m.at<uchar>(200, 790), 128);
    EXPECT_EQ(m.at<uchar>(200, 10), 255);
    r.rotateOptions = RotateOptions::counterClockwise90;
    m = renderImageForPrintSync(alg, r).ditherResult.mat();
    EXPECT_LT(m.at<uchar>(200, 10), 128);

    // The white border goes before the fit: a dot in a large white picture fills the paper.
    cv::Mat sparse(500, 500, CV_8UC1, cv::Scalar(255));
    sparse(cv::Rect(200, 220, 100, 50)).setTo(0);
    r = ImagePrintRequest{fromFileBytes(encodePng(sparse)), 8, ImageBoxFit::containCenter,
                          QSizeF(40, 30)};
    r.cropBorderOptions = rj::dithers::CropBorderOptions{};
    m = renderImageForPrintSync(alg, r).ditherResult.mat();
    EXPECT_EQ(m.size(), cv::Size(320, 160));
    EXPECT_EQ(dots(m), 320 * 160);

    // The crop dialog's transformations come first: the lower half of the sparse picture is
    // white, and the border crop of an all-white picture keeps a corner only.
    r.cropOptions = ImageTransformOptions{.cropRect = QRectF(QPointF(0, 0.6), QPointF(1, 1))};
    r.cropBorderOptions = rj::dithers::CropBorderOptions{{6, 6, 6, 6}, QRectF()};
    m = renderImageForPrintSync(alg, r).ditherResult.mat();
    EXPECT_EQ(dots(m), 0);

    r.image.fileBytes = "broken";
    auto failed = qm::test::awaitTask(renderImageForPrint(alg, r));
    EXPECT_TRUE(failed.errorAs<rj::dithers::PictureDecodeError>());
}

TEST(ImagePrintRender, CropResultAppliesTheEditorsColourMatrix) {
    qm::test::coreApp();
    const QByteArray bytes = encodePng(cv::Mat(4, 6, CV_8UC3, cv::Scalar(0, 0, 200)));
    VisualEffectTemplate filter;
    filter.colorMatrix = {0, 0, 0, 0, 10, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
    CropResult edited{
        bytes, std::make_shared<const CropTransformTemplate>(ImageTransformOptions{}, filter)};
    auto done = qm::test::awaitTask(currentRjFileImage(edited));
    ASSERT_TRUE(done.value);
    EXPECT_EQ(done.value->width, 6);
    const cv::Mat px = rj::dithers::PictureCodec::decode(done.value->fileBytes);
    ASSERT_EQ(px.type(), CV_8UC4);
    EXPECT_EQ(px.at<cv::Vec4b>(0, 0), cv::Vec4b(0, 0, 10, 255));

    edited.cropTemplate.reset();
    done = qm::test::awaitTask(currentRjFileImage(edited));
    ASSERT_TRUE(done.value);
    EXPECT_EQ(done.value->fileBytes, bytes);
}

}  // namespace
