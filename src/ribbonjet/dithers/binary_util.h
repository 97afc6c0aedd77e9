#pragma once
// Packing one-channel results into the printer's 1-bit rows: (width + 7) / 8 bytes a row,
// rows top down, leftmost pixel in the top bit, a 1 (a printed dot) where the pixel is below
// 128, fill bits 0.

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <opencv2/core.hpp>

namespace rj::dithers::BinaryUtil {

// DitherError for anything but a one-channel 8-bit matrix.
QByteArray binaryPotsBytesWithMat(const cv::Mat& gray);
QCoro::Task<QByteArray> binaryPotsBytesWithMatAsync(cv::Mat gray);

// Packed rows cut to their leftmost newWidth dots and packed again bit after bit (rows stay
// byte-aligned only when newWidth is a multiple of 8). Returns the bytes unchanged when
// newWidth is not smaller than width; std::out_of_range when the bytes hold fewer rows.
QByteArray cropPotsBytesLeftJustify(int newWidth, int height, const QByteArray& bytes, int width);

// Whether the matrix would print a dot: a value below 128, in a colour matrix in any of its
// colour channels (never its alpha). An empty matrix prints nothing.
bool hasDarkDot(const cv::Mat& image);
// Whether packed rows hold a printed dot.
bool hasDarkDot(const QByteArray& pots);

// White (255) where the value is above threshold, else black (0).
cv::Mat binary(const cv::Mat& gray, int threshold);
QCoro::Task<cv::Mat> binaryAsync(cv::Mat gray, int threshold);

}  // namespace rj::dithers::BinaryUtil
