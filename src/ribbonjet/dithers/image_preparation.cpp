/*
 * Converts, turns, flips, crops and recolours matrices and wraps pictures as PNG records.
 * Recolouring and the rotation of encoded bytes first bring a picture to 8 bits and four channels.
 * The border crop searches a grey version for content, widens what it finds by the insets and cuts
 * the given matrix there. Apart from the bare content scan, the task forms run their plain
 * counterparts on a worker, and no function keeps state between calls.
 */
#include "ribbonjet/dithers/image_preparation.h"

#include <QElapsedTimer>
#include <QHash>
#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <string>

#include "ribbonjet/dithers/codec/cv_image_utils.h"
#include "ribbonjet/dithers/codec/picture_codec.h"
#include "ribbonjet/dithers/dither_error.h"
#include "ribbonjet/dithers/worker.h"
#include "ribbonjet/models/printer_image_util.h"
#include "ribbonjet/models/rj_logger.h"

namespace rj::dithers {

using models::RjFileImage;
using models::RJLogger;

namespace {

void logTime(const char* step, const QElapsedTimer& timer) {
    // Checked first so that no message is built while tracing is off.
    if (!RJLogger::isEnabled(RJLogger::Level::trace)) return;
    RJLogger::t(QStringLiteral("%1 took %2ms").arg(QLatin1String(step)).arg(timer.elapsed()));
}

// 8-bit input comes back sharing its pixels with the argument; only 16-bit input is copied. The
// conversion rounds and saturates: 65535 / 256 is 255.996, which rounds to 256 and is held at 255.
cv::Mat to8Bit(const cv::Mat& mat) {
    switch (mat.type()) {
        case CV_8UC1:
        case CV_8UC3:
        case CV_8UC4:
            return mat;
        case CV_16UC1:
        case CV_16UC3:
        case CV_16UC4: {
            cv::Mat out;
            mat.convertTo(out, CV_MAKETYPE(CV_8U, mat.channels()), 1.0 / 256);
            return out;
        }
        default:
            throw DitherError("Unsupported MatType: " + std::to_string(mat.type()));
    }
}

// Any decoded picture to 8-bit BGRA, for the rotation of encoded bytes.
cv::Mat toBgra8(const cv::Mat& mat) {
    cv::Mat m = to8Bit(mat);
    cv::Mat out;
    switch (m.channels()) {
        case 1:
            cv::cvtColor(m, out, cv::COLOR_GRAY2BGRA);
            return out;
        case 3:
            cv::cvtColor(m, out, cv::COLOR_BGR2BGRA);
            return out;
        default:
            // to8Bit lets only one, three or four channels through, so this matrix has four and
            // may share its pixels with the argument.
            return m;
    }
}

// Edges of the content; left > right when the rows hold none.
struct Edges {
    int left, top, right, bottom;
};

}  // namespace

// The cropped pixels are left out, as they are in operator==.
std::size_t CropBorderResult::hash() const {
    return qHashMulti(0, cropRectInOri.left(), cropRectInOri.top(), cropRectInOri.right(),
                      cropRectInOri.bottom());
}

QString CropBorderResult::toString() const {
    return QStringLiteral("CropBorderResult{cropRectInOri: (%1, %2, %3, %4)}")
        .arg(cropRectInOri.left())
        .arg(cropRectInOri.top())
        .arg(cropRectInOri.right())
        .arg(cropRectInOri.bottom());
}

namespace MatExt {

cv::Mat toRGBA8(const cv::Mat& mat) {
    const cv::Mat m = to8Bit(mat);
    cv::Mat out;
    switch (m.channels()) {
        case 3:
            cv::cvtColor(m, out, cv::COLOR_BGR2RGBA);
            return out;
        case 1:
            cv::cvtColor(m, out, cv::COLOR_GRAY2RGBA);
            return out;
        case 4:
            cv::cvtColor(m, out, cv::COLOR_BGRA2RGBA);
            return out;
        default:
            throw DitherError("Unsupported channel count: " + std::to_string(m.channels()));
    }
}

cv::Mat applyColorMatrix(const cv::Mat& mat, const ColorMatrix& matrix) {
    // The editor's matrix is kept in half floats; rounding each coefficient the same way keeps
    // the printed picture equal to the one the editor showed.
    cv::Mat m(4, 5, CV_32FC1);
    // Index 7 lands in row 1, column 2: the share of blue in the green output. The matrix has one
    // column more than the pixels have channels, so cv::transform adds the fifth column as an
    // offset.
    for (int i = 0; i < 20; ++i) {
        m.at<float>(i / 5, i % 5) = float(cv::float16_t(float(matrix[size_t(i)])));
    }
    // The coefficients are in R, G, B, A order, so the pixels must be too; they go back to BGRA
    // after the transform.
    cv::Mat rgba = toRGBA8(mat);
    cv::Mat transformed;
    cv::transform(rgba, transformed, m);
    cv::Mat out;
    cv::cvtColor(transformed, out, cv::COLOR_RGBA2BGRA);
    return out;
}

cv::Mat applyRotation(const cv::Mat& mat, int turns) {
    cv::Mat out;
    // The remainder keeps the sign of turns in C++, hence the added 4: -1 becomes 3, one clockwise
    // turn, and -4 becomes 0.
    switch (((turns % 4) + 4) % 4) {
        case 1:
            cv::rotate(mat, out, cv::ROTATE_90_COUNTERCLOCKWISE);
            return out;
        case 2:
            cv::rotate(mat, out, cv::ROTATE_180);
            return out;
        case 3:
            cv::rotate(mat, out, cv::ROTATE_90_CLOCKWISE);
            return out;
        default:
            return mat;
    }
}

cv::Mat applyFlip(const cv::Mat& mat, bool flipX, bool flipY) {
    if (!flipX && !flipY) return mat;
    cv::Mat out;
    // OpenCV's flip code is negative for both axes, positive for left-right and 0 for top-bottom.
    cv::flip(mat, out, flipX && flipY ? -1 : (flipX ? 1 : 0));
    return out;
}

cv::Mat applyCrop(const cv::Mat& mat, const QRectF& f) {
    const int cols = mat.cols;
    const int rows = mat.rows;
    // Truncation as the editor does it; a NaN fraction counts as 0.
    auto trunc = [](double v) { return std::isfinite(v) ? int(std::clamp(v, -1e9, 1e9)) : 0; };
    // The origin is clamped first so that the size can be limited to what remains. The width is
    // truncated from the difference of the fractions, not from the right edge: 0.19 to 0.8 of 10
    // columns gives column 1 and width 6, where edges truncated separately would give 7. Reversed
    // edges give an empty region.
    const int x = std::clamp(trunc(cols * f.left()), 0, cols);
    const int y = std::clamp(trunc(rows * f.top()), 0, rows);
    const int w = std::clamp(trunc((f.right() - f.left()) * cols), 0, cols - x);
    const int h = std::clamp(trunc((f.bottom() - f.top()) * rows), 0, rows - y);
    return mat(cv::Rect(x, y, w, h)).clone();
}

CropBorderResult cropByWhiteBorder(const cv::Mat& mat, const CropBorderOptions& options) {
    // The grey version serves only the search; the result is cut from mat itself.
    const cv::Mat gray = toPrintableGray(mat.channels() == 4 ? mat.clone() : mat);
    const int cols = gray.cols;
    const int rows = gray.rows;
    QRectF found;
    const QRectF& n = options.normalizedRect;
    // A NaN edge fails these comparisons too, and the whole image is searched.
    if (n.left() < n.right() && n.top() < n.bottom()) {
        auto pixels = [](double fraction, int size) {
            return int(std::clamp(fraction * size, 0.0, double(size)));
        };
        const int x = pixels(n.left(), cols);
        const int y = pixels(n.top(), rows);
        const int w = std::clamp(int(std::min((n.right() - n.left()) * cols, 1e9)), 0, cols - x);
        const int h = std::clamp(int(std::min((n.bottom() - n.top()) * rows, 1e9)), 0, rows - y);
        // A part of a matrix usually has gaps between its rows, which the scan refuses; the clone
        // closes them. The rectangle found is relative to that part and is moved back to image
        // coordinates.
        found = CvImageUtils::getMainRectWithoutWhiteBorder(gray(cv::Rect(x, y, w, h)).clone())
                    .translated(x, y);
    } else {
        found =
            CvImageUtils::getMainRectWithoutWhiteBorder(gray.isContinuous() ? gray : gray.clone());
    }
    // The found edges are inclusive, so the size needs the + 1 below. Content in columns 10 to 19
    // with insets of 2 gives left 8, right 21 and width 14, and the returned rectangle ends at the
    // exclusive 22.
    const EdgeInsets& in = options.insets;
    const double left = std::max(0.0, found.left() - in.left);
    const double top = std::max(0.0, found.top() - in.top);
    const double right = std::min(double(cols - 1), found.right() + in.right);
    const double bottom = std::min(double(rows - 1), found.bottom() + in.bottom);
    const int l = int(std::floor(left));
    const int t = int(std::floor(top));
    const int w = int(std::floor(right - left)) + 1;
    const int h = int(std::floor(bottom - top)) + 1;
    // A wholly white image searched whole with zero insets ends here: its edges of -1 leave left
    // at 0 and right at -1, so the width is 0.
    if (w <= 0 || h <= 0 || l + w > cols || t + h > rows) {
        throw DitherError("cannot crop the white border of an image of " + std::to_string(cols) +
                          " x " + std::to_string(rows));
    }
    CropBorderResult result;
    result.cropRectInOri = QRectF(QPointF(l, t), QPointF(l + w, t + h));
    result.croppedMat = mat(cv::Rect(l, t, w, h)).clone();
    return result;
}

QCoro::Task<CropBorderResult> cropByWhiteBorderAsync(cv::Mat mat, CropBorderOptions options) {
    // The capture copies the matrix header, not the pixels, so the caller must not write to them
    // until the task ends.
    auto work = [mat, options] { return cropByWhiteBorder(mat, options); };
    auto task = runOnWorker(std::move(work));
    co_return co_await std::move(task);
}

}  // namespace MatExt

namespace CvImageUtils {

QRectF getMainRectWithoutWhiteBorder(const cv::Mat& gray) {
    // The scan steps cols bytes from row to row, so padding between rows or a wider pixel would
    // make it read the wrong places.
    if (gray.type() != CV_8UC1 || !gray.isContinuous()) {
        throw DitherError("the content rectangle needs a continuous 8-bit grey image");
    }
    const int cols = gray.cols;
    const int rows = gray.rows;
    const uchar* data = gray.data;
    const size_t stride = size_t(cols);
    auto rowHasInk = [&](int y) {
        const uchar* p = data + stride * size_t(y);
        return std::any_of(p, p + cols, [](uchar v) { return v != 255; });
    };
    // Left starts past the last column and right before the first, so the first row with content
    // is searched in full from both sides.
    Edges e{cols, -1, -1, -1};
    for (int y = 0; y < rows; ++y) {
        if (rowHasInk(y)) {
            e.top = y;
            break;
        }
    }
    if (e.top < 0) return QRectF(QPointF(-1, -1), QPointF(-1, -1));
    // The top row is known to hold content, so this loop sets bottom at the latest there.
    for (int y = rows - 1; y >= e.top; --y) {
        if (rowHasInk(y)) {
            e.bottom = y;
            break;
        }
    }
    // Each row only needs looking at outside the columns already known to hold content.
    for (int y = e.top; y <= e.bottom; ++y) {
        // With left at 40, a later row is read from the left only at columns 0 to 39, and a hit
        // there moves the edge outwards. The edges therefore only ever widen.
        const uchar* p = data + stride * size_t(y);
        for (int x = 0; x < e.left; ++x) {
            if (p[x] != 255) {
                e.left = x;
                break;
            }
        }
        for (int x = cols - 1; x > e.right; --x) {
            if (p[x] != 255) {
                e.right = x;
                break;
            }
        }
    }
    return QRectF(QPointF(e.left, e.top), QPointF(e.right, e.bottom));
}

QCoro::Task<QRectF> getMainRectWithoutWhiteBorderAsync(cv::Mat gray) {
    co_return getMainRectWithoutWhiteBorder(gray);
}

}  // namespace CvImageUtils

namespace PaperLayoutAnalysis {

bool shouldRotateImageToReduceWhitespace(QSizeF paperSize, QSizeF imageSize) {
    // A ratio less 1 is positive for wide and negative for high, so the product is negative only
    // when the two differ. Paper of 4 x 6 gives -0.33 and an image of 1600 x 1200 gives 0.33:
    // rotate. A square gives 0 and stays.
    const double paper = paperSize.width() / paperSize.height();
    const double image = imageSize.width() / imageSize.height();
    // A NaN product compares false.
    return (paper - 1) * (image - 1) < 0;
}

}  // namespace PaperLayoutAnalysis

namespace RjFileImageExt {

RjFileImage fromFileBytes(const QByteArray& bytes) {
    const QSizeF size = models::PrinterImageUtil::getImageSize(bytes);
    return RjFileImage{bytes, int(size.width()), int(size.height()), models::RjFileImageType::png};
}

QCoro::Task<RjFileImage> fromFileBytesAsync(QByteArray bytes) {
    auto work = [bytes] { return fromFileBytes(bytes); };
    auto task = runOnWorker(std::move(work));
    co_return co_await std::move(task);
}

RjFileImage exportMat(const cv::Mat& mat) {
    QElapsedTimer timer;
    timer.start();
    // The record's size is read back from the encoded bytes, not taken from mat.
    RjFileImage image = fromFileBytes(PictureCodec::encodePng(mat));
    logTime("exportMat", timer);
    return image;
}

QCoro::Task<RjFileImage> exportMatAsync(cv::Mat mat) {
    auto work = [mat] { return exportMat(mat); };
    auto task = runOnWorker(std::move(work));
    co_return co_await std::move(task);
}

QCoro::Task<RjFileImage> applyColorMatrix(RjFileImage image, ColorMatrix matrix) {
    auto work = [image, matrix] {
        const cv::Mat decoded =
            PictureCodec::decode(image.fileBytes, PictureCodec::DecodeFor::print);
        // A DitherError from the decoding is not caught here, unlike in rotateImageData, which
        // falls back to the given bytes.
        return exportMat(MatExt::applyColorMatrix(decoded, matrix));
    };
    auto task = runOnWorker(std::move(work));
    co_return co_await std::move(task);
}

}  // namespace RjFileImageExt

namespace Uint8listImageExt {

QByteArray rotateImageData(const RotateParams& params) {
    cv::Mat decoded;
    try {
        decoded = PictureCodec::decode(params.bytes, PictureCodec::DecodeFor::print);
    } catch (const DitherError&) {
        return params.bytes;
    }
    if (decoded.empty() || !std::isfinite(params.angle)) return params.bytes;
    const cv::Mat src = toBgra8(decoded);
    const double angle = std::fmod(params.angle, 360.0);
    // Quarter turns move pixels exactly instead of resampling them.
    if (std::fmod(angle, 90.0) == 0) {
        // Angles count clockwise and applyRotation counter-clockwise, hence the minus: 450 is
        // reduced to 90 and becomes -1 turn. An angle of 0 still re-encodes the picture as PNG.
        return PictureCodec::encodePng(MatExt::applyRotation(src, -int(angle / 90)));
    }
    // Pixel centres lie on whole coordinates, so 100 columns run from 0 to 99 and their middle is
    // 49.5, not 50.
    const cv::Point2f centre((src.cols - 1) / 2.0f, (src.rows - 1) / 2.0f);
    // OpenCV turns counter-clockwise for a positive angle, the canvas clockwise.
    cv::Mat m = cv::getRotationMatrix2D(centre, -angle, 1.0);
    const cv::Rect2f box =
        cv::RotatedRect(cv::Point2f(), src.size(), float(angle)).boundingRect2f();
    const cv::Size size(int(std::lround(box.width)), int(std::lround(box.height)));
    if (!PictureCodec::fitsAllocationLimit(QSize(size.width, size.height))) return params.bytes;
    // The rotation keeps the old centre in place; this shift moves it to the middle of the new
    // canvas. A 100 x 50 picture at 45 degrees needs 106 x 106, so it moves by 52.5 - 49.5 = 3
    // across and 52.5 - 24.5 = 28 down.
    m.at<double>(0, 2) += (size.width - 1) / 2.0 - centre.x;
    m.at<double>(1, 2) += (size.height - 1) / 2.0 - centre.y;
    cv::Mat out;
    // The zero border also sets alpha to 0, which makes the corners transparent; this relies on
    // the earlier conversion to four channels.
    cv::warpAffine(src, out, m, size, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
    return PictureCodec::encodePng(out);
}

QCoro::Task<QByteArray> rotateImageDataAsync(QByteArray bytes, double angle) {
    auto work = [params = RotateParams{bytes, angle}] { return rotateImageData(params); };
    auto task = runOnWorker(std::move(work));
    co_return co_await std::move(task);
}

}  // namespace Uint8listImageExt

}  // namespace rj::dithers
