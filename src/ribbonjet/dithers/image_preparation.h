#pragma once
// Preparing a picture or a rendered PDF page for print: colour matrices, quarter turns, flips,
// crops, the white-border content rectangle, the rotation that wastes less paper, image
// records made from bytes and matrices, and the rotation of encoded bytes on a worker.
// The matrix operations are pure functions of their arguments and run on any thread; the
// tasks run the same work on a worker.

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <array>
#include <cstddef>
#include <opencv2/core.hpp>

#include "ribbonjet/models/rj_file_image.h"

namespace rj::dithers {

// Four rows (R, G, B, A out) of five reals (R, G, B, A in, offset in 0..255 units).
using ColorMatrix = std::array<double, 20>;

struct EdgeInsets {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const EdgeInsets&) const = default;
};

struct CropBorderOptions {
    EdgeInsets insets;  // pixels added around the found content
    // Fractions 0..1 of the image (left, top, right, bottom) that limit the search; an empty
    // rectangle searches the whole image.
    QRectF normalizedRect;
};

struct CropBorderResult {
    QRectF cropRectInOri;  // pixels of the given image; right and bottom exclusive
    cv::Mat croppedMat;    // a copy of that part, colour and alpha kept

    bool operator==(const CropBorderResult& o) const { return cropRectInOri == o.cropRectInOri; }
    std::size_t hash() const;
    // "CropBorderResult{cropRectInOri: (left, top, right, bottom)}"
    QString toString() const;
};

// The message of the rotation job.
struct RotateParams {
    QByteArray bytes;
    double angle = 0;  // degrees, clockwise on screen
};

namespace MatExt {

// 8- or 16-bit, 1, 3 or 4 channels to a new 8-bit RGBA matrix (16-bit scaled by 1/256).
// DitherError "Unsupported MatType: N" or "Unsupported channel count: N".
cv::Mat toRGBA8(const cv::Mat& mat);
// The matrix through the colour matrix, whose coefficients are held as half floats; an 8-bit
// saturated BGRA result.
cv::Mat applyColorMatrix(const cv::Mat& mat, const ColorMatrix& matrix);
// Quarter turns counter-clockwise, taken modulo 4 (-1 is one turn clockwise); 0 returns the
// given matrix.
cv::Mat applyRotation(const cv::Mat& mat, int turns);
// flipX swaps left and right, flipY top and bottom; neither returns the given matrix.
cv::Mat applyFlip(const cv::Mat& mat, bool flipX, bool flipY);
// A copy of the region given in fractions (left, top, right, bottom), cut to the image.
cv::Mat applyCrop(const cv::Mat& mat, const QRectF& fractions);
// The content of the printable grey of mat, grown by the insets within the image.
CropBorderResult cropByWhiteBorder(const cv::Mat& mat, const CropBorderOptions& options);
QCoro::Task<CropBorderResult> cropByWhiteBorderAsync(cv::Mat mat, CropBorderOptions options);

}  // namespace MatExt

namespace CvImageUtils {

// The smallest rectangle holding every pixel of a continuous 8-bit grey matrix that is not
// exactly 255, from (left, top) to (right, bottom) with right and bottom inclusive indices;
// all four are -1 when there is none. DitherError for another kind of matrix.
QRectF getMainRectWithoutWhiteBorder(const cv::Mat& gray);
// The same as a task for callers that await it; the scan stays on the calling thread, which
// is a worker already wherever a whole page is scanned.
QCoro::Task<QRectF> getMainRectWithoutWhiteBorderAsync(cv::Mat gray);

}  // namespace CvImageUtils

namespace PaperLayoutAnalysis {
// True when one of paper and image is wider than high and the other higher than wide.
bool shouldRotateImageToReduceWhitespace(QSizeF paperSize, QSizeF imageSize);
}  // namespace PaperLayoutAnalysis

namespace RjFileImageExt {
// A PNG record holding these bytes, whatever format they are in, with their decoded size.
// std::runtime_error when the bytes are no image.
models::RjFileImage fromFileBytes(const QByteArray& bytes);
QCoro::Task<models::RjFileImage> fromFileBytesAsync(QByteArray bytes);
// The matrix as PNG, unchanged.
models::RjFileImage exportMat(const cv::Mat& mat);
QCoro::Task<models::RjFileImage> exportMatAsync(cv::Mat mat);
// The record's picture through the colour matrix, as a PNG record.
QCoro::Task<models::RjFileImage> applyColorMatrix(models::RjFileImage image, ColorMatrix matrix);
}  // namespace RjFileImageExt

namespace Uint8listImageExt {
// The picture turned by angle degrees onto a canvas that holds it whole (transparent
// corners), as PNG; bytes that do not decode come back unchanged.
QByteArray rotateImageData(const RotateParams& params);
QCoro::Task<QByteArray> rotateImageDataAsync(QByteArray bytes, double angle);
}  // namespace Uint8listImageExt

}  // namespace rj::dithers
