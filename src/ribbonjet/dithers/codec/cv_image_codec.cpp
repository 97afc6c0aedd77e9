// The parts of the matrix helpers that read or write encoded pictures, apart from the rest:
// only they reach the picture codec.

#include <opencv2/imgproc.hpp>

#include "ribbonjet/dithers/codec/cv_image_utils.h"
#include "ribbonjet/dithers/codec/picture_codec.h"
#include "ribbonjet/dithers/dither_error.h"
#include "ribbonjet/dithers/worker.h"

namespace rj::dithers {

namespace CvImageUtils {

namespace {

cv::Mat toGray(PictureCodec::Decoded d) {
    cv::Mat m = std::move(d.mat);
    cv::Mat g;
    switch (m.channels()) {
        case 1:
            return m;
        case 3:  // 16-bit colour (8-bit colour comes with four channels)
            if (m.depth() != CV_8U) m.convertTo(m, CV_8UC3, 1.0 / 256);
            cv::cvtColor(m, g, cv::COLOR_BGR2GRAY);
            return g;
        default:
            m = MatExt::ensure8UC4(m);
            if (!d.opaque) MatExt::compositeAlphaOnWhite(m);  // the matrix is our own
            cv::cvtColor(m, g, cv::COLOR_BGRA2GRAY);
            return g;
    }
}

}  // namespace

cv::Mat decodeGray(const QByteArray& bytes) {
    return toGray(PictureCodec::decodeAsRead(bytes));
}

cv::Mat decodeGrayForPrint(const QByteArray& bytes) {
    cv::Mat m = toGray(PictureCodec::decodeAsRead(bytes, PictureCodec::DecodeFor::print));
    // The dithers work on 8-bit grey: a 16-bit picture's greys are scaled, not thresholded
    // against 8-bit levels.
    if (m.depth() == CV_16U) m.convertTo(m, CV_8UC1, 1.0 / 257);
    return m;
}

cv::Mat decodeImage(const QByteArray& bytes) {
    if (bytes.isEmpty()) return {};
    try {
        return decodeGray(bytes);
    } catch (const PictureDecodeError&) {
        return {};
    }
}

QCoro::Task<cv::Mat> decodeImageAsync(QByteArray bytes) {
    auto work = [bytes] { return decodeImage(bytes); };
    auto task = runOnWorker(std::move(work));
    co_return co_await std::move(task);
}

QByteArray encodeImage(const cv::Mat& gray, const std::string& ext) {
    if (ext == ".png") return PictureCodec::encodeGrayTransparentPng(gray);
    if (ext == ".jpg" || ext == ".jpeg") {
        cv::Mat bgr;
        cv::cvtColor(gray, bgr, cv::COLOR_GRAY2BGR);
        return PictureCodec::encodeJpeg(bgr);
    }
    throw DitherError("no encoder for \"" + ext + "\"");
}

}  // namespace CvImageUtils

namespace RjFileImageExt {

models::RjFileImage fromCvMat(const cv::Mat& gray) {
    return models::RjFileImage{CvImageUtils::encodeImage(gray, ".png"), gray.cols, gray.rows,
                               models::RjFileImageType::png};
}

models::RjFileImage fromOriginalCvMat(const cv::Mat& mat) {
    return models::RjFileImage{PictureCodec::encodePng(mat), mat.cols, mat.rows,
                               models::RjFileImageType::png};
}

}  // namespace RjFileImageExt

}  // namespace rj::dithers
