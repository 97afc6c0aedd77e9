#pragma once
// The small matrix operations every road to the printer shares. Each is a pure function of
// its arguments; the asynchronous forms run the same work on a worker.

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <opencv2/core.hpp>
#include <string>

#include "ribbonjet/models/print_rotate_type.h"
#include "ribbonjet/models/rj_file_image.h"

namespace rj::dithers {

namespace CvImageUtils {

// Encoded bytes (PictureCodec's formats) to one-channel grey, fully transparent pixels made
// white; 16-bit grey stays as decoded. PictureDecodeError says why bytes are refused.
cv::Mat decodeGray(const QByteArray& bytes);
// As decodeGray, at the size the picture is decoded at for print (PictureCodec), with its
// refusal.
cv::Mat decodeGrayForPrint(const QByteArray& bytes);
// As decodeGray, but bytes that do not decode give an empty matrix; the first step that needs
// pixels then fails.
cv::Mat decodeImage(const QByteArray& bytes);
QCoro::Task<cv::Mat> decodeImageAsync(QByteArray bytes);

// Grey matrix to encoded bytes, ".png" or ".jpg"; with ".png" white (255) becomes
// transparent. DitherError for another extension.
QByteArray encodeImage(const cv::Mat& gray, const std::string& ext);

// Target size ceil(mm x dots per mm), the rule of every page of the program (a hair of
// tolerance keeps 50 x 8 at 400); a printer's own resolution need not be whole. A matrix of
// exactly that size comes back as it is, anything else is stretched to it (aspect ratio not
// kept).
cv::Size paperSizeInDots(double dotsPerMM, double widthMm, double heightMm);
cv::Mat resizeToFitPaper(const cv::Mat& mat, double dotsPerMM, double widthMm, double heightMm);
// For a filter that works at the picture's own size and takes about bytesPerPixel for each of
// its pixels: the picture shrunk (aspect kept, by area) so that the filter's work and the
// picture together stay within the picture memory limit; the picture itself when they do.
cv::Mat shrinkForWork(const cv::Mat& mat, int bytesPerPixel);

// rotate0 returns the very matrix given.
cv::Mat rotateImage(const cv::Mat& mat, models::PrintRotateType rotate);
QCoro::Task<cv::Mat> rotateImageAsync(cv::Mat mat, models::PrintRotateType rotate);

// True when every pixel of the one-channel matrix is 255.
bool isImageBlank(const cv::Mat& gray);

}  // namespace CvImageUtils

namespace MatExt {
// Any decoded matrix to one-channel 8-bit grey; fully transparent pixels become white. An
// 8-bit four-channel input is changed in place. DitherError "Unsupported image channels: N".
cv::Mat toPrintableGray(const cv::Mat& mat);
cv::Mat ensure8UC4(const cv::Mat& mat);
// Sets blue, green and red to 255 where alpha is 0; changes the matrix in place.
cv::Mat& compositeAlphaOnWhite(cv::Mat& bgra);
}  // namespace MatExt

namespace RjFileImageExt {
// PNG of a grey matrix with white made transparent.
models::RjFileImage fromCvMat(const cv::Mat& gray);
// PNG of any matrix, unchanged.
models::RjFileImage fromOriginalCvMat(const cv::Mat& mat);
}  // namespace RjFileImageExt

namespace FromMatExt {
inline models::RjFileImage toRjFileImage(const cv::Mat& mat) {
    return RjFileImageExt::fromOriginalCvMat(mat);
}
}  // namespace FromMatExt

}  // namespace rj::dithers
