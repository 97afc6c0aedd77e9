/*
 * Fits decoded pictures to a label before printing: it stretches them to the paper, shrinks them
 * for heavy filters, turns them, tests them for white and reduces them to 8-bit grey. A paper size
 * passes one range check before it becomes dots, and the resize takes its target from there. The
 * functions keep no state between calls. Where nothing needs changing, the input matrix itself
 * comes back, its pixels shared by reference count, so a caller that writes to a result and still
 * needs the input must clone it first.
 */
#include "ribbonjet/dithers/codec/cv_image_utils.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "ribbonjet/dithers/codec/picture_codec.h"
#include "ribbonjet/dithers/dither_error.h"
#include "ribbonjet/dithers/worker.h"
#include "ribbonjet/models/rj_logger.h"

namespace rj::dithers {

using models::RJLogger;

namespace {
// A picture is never made larger than the largest label a printer takes (216 x 375 mm), with
// room to spare: a template cannot make a preview of gigabytes by naming a huge element.
constexpr double kMaxPaperSideMm = 400;

void checkPaperSize(double dotsPerMM, double widthMm, double heightMm) {
    const double w = widthMm * dotsPerMM;
    const double h = heightMm * dotsPerMM;
    // Written as a negated conjunction so that NaN, which fails every comparison, is refused too.
    if (!(w > 0 && h > 0 && widthMm <= kMaxPaperSideMm && heightMm <= kMaxPaperSideMm &&
          w <= 100000 && h <= 100000)) {
        throw DitherError("paper size out of range: " + std::to_string(widthMm) + " x " +
                          std::to_string(heightMm) + " mm at " + std::to_string(dotsPerMM) +
                          " dots/mm");
    }
}
}  // namespace

namespace CvImageUtils {

cv::Size paperSizeInDots(double dotsPerMM, double widthMm, double heightMm) {
    checkPaperSize(dotsPerMM, widthMm, heightMm);
    // Rounds up so that a partial dot gets a whole one: 400.2 gives 401, while 400.0000000001,
    // mere floating-point noise, stays 400.
    return cv::Size(int(std::ceil(widthMm * dotsPerMM - 1e-9)),
                    int(std::ceil(heightMm * dotsPerMM - 1e-9)));
}

cv::Mat resizeToFitPaper(const cv::Mat& mat, double dotsPerMM, double widthMm, double heightMm) {
    const cv::Size target = paperSizeInDots(dotsPerMM, widthMm, heightMm);
    if (RJLogger::isEnabled(RJLogger::Level::trace)) {
        RJLogger::t(
            QStringLiteral("resizeToFitPaper target: %1x%2").arg(target.width).arg(target.height));
    }
    if (mat.cols == target.width && mat.rows == target.height) {
        RJLogger::t(QStringLiteral("resizeToFitPaper: no resize needed"));
        return mat;
    }
    cv::Mat out;
    cv::resize(mat, out, target, 0, 0, cv::INTER_LINEAR);
    return out;
}

cv::Mat shrinkForWork(const cv::Mat& mat, int bytesPerPixel) {
    if (mat.empty() || bytesPerPixel <= 0) return mat;
    const double limit = double(PictureCodec::kAllocationLimitMb) * 1024 * 1024;
    const double held = double(mat.total()) * double(mat.elemSize());
    const double work = double(mat.total()) * bytesPerPixel;
    // A picture that nearly fills or exceeds the limit still leaves a quarter of it, which keeps
    // the square root below from a negative number.
    const double room = std::max(limit - held, limit / 4);
    if (work <= room) return mat;
    // The shrunk copy is held beside the picture while the filter works on it.
    const double scale =
        std::sqrt(room / (double(mat.total()) * double(bytesPerPixel + mat.elemSize())));
    // The scale is a square root because both sides shrink by it. With 64 MB of room, 16 M
    // one-byte pixels and 15 bytes of work each, 64 / (16 x 16) gives 0.5, and the 4 M pixels left
    // need 4 x 16 = 64 MB. Truncation stays within the room; the minimum of 1 keeps a very thin
    // picture from losing a side.
    const cv::Size size(std::max(1, int(mat.cols * scale)), std::max(1, int(mat.rows * scale)));
    if (RJLogger::isEnabled(RJLogger::Level::trace)) {
        RJLogger::t(QStringLiteral("shrinkForWork: %1x%2 -> %3x%4")
                        .arg(mat.cols)
                        .arg(mat.rows)
                        .arg(size.width)
                        .arg(size.height));
    }
    cv::Mat out;
    cv::resize(mat, out, size, 0, 0, cv::INTER_AREA);
    return out;
}

cv::Mat rotateImage(const cv::Mat& mat, models::PrintRotateType rotate) {
    using models::PrintRotateType;
    cv::Mat out;
    switch (rotate) {
        case PrintRotateType::rotate0:
            return mat;
        case PrintRotateType::rotate90:
            cv::rotate(mat, out, cv::ROTATE_90_CLOCKWISE);
            break;
        case PrintRotateType::rotate180:
            cv::rotate(mat, out, cv::ROTATE_180);
            break;
        case PrintRotateType::rotate270:
            cv::rotate(mat, out, cv::ROTATE_90_COUNTERCLOCKWISE);
            break;
    }
    return out;
}

QCoro::Task<cv::Mat> rotateImageAsync(cv::Mat mat, models::PrintRotateType rotate) {
    if (rotate == models::PrintRotateType::rotate0) co_return mat;
    // The captured matrix shares its pixels with the caller's, so they must not be written until
    // the task is done.
    auto work = [mat, rotate] { return rotateImage(mat, rotate); };
    auto task = runOnWorker(std::move(work));
    co_return co_await std::move(task);
}

// Goes row by row because a matrix cut from a larger one has gaps between its rows. An empty
// matrix counts as blank.
bool isImageBlank(const cv::Mat& gray) {
    for (int y = 0; y < gray.rows; ++y) {
        const uchar* p = gray.ptr<uchar>(y);
        const size_t n = size_t(gray.cols) * gray.elemSize();
        for (size_t x = 0; x < n; ++x) {
            if (p[x] != 255) return false;
        }
    }
    return true;
}

}  // namespace CvImageUtils

namespace MatExt {

cv::Mat ensure8UC4(const cv::Mat& mat) {
    if (mat.type() == CV_8UC4) return mat;
    cv::Mat out;
    // Changes only the depth, never the channel count, so the input must already have four
    // channels. For 16-bit values 65535 / 256 rounds to 256 and saturates to 255.
    mat.convertTo(out, CV_8UC4, mat.depth() == CV_16U ? 1.0 / 256 : 1.0);
    return out;
}

cv::Mat& compositeAlphaOnWhite(cv::Mat& bgra) {
    for (int y = 0; y < bgra.rows; ++y) {
        cv::Vec4b* p = bgra.ptr<cv::Vec4b>(y);
        for (int x = 0; x < bgra.cols; ++x) {
            if (p[x][3] == 0) p[x][0] = p[x][1] = p[x][2] = 255;
        }
    }
    return bgra;
}

cv::Mat toPrintableGray(const cv::Mat& mat) {
    cv::Mat out;
    switch (mat.channels()) {
        case 4: {
            // Whitening comes before the grey conversion, which ignores alpha and would turn
            // transparent black into printed black.
            cv::Mat m = ensure8UC4(mat);
            compositeAlphaOnWhite(m);
            cv::cvtColor(m, out, cv::COLOR_BGRA2GRAY);
            return out;
        }
        case 1:
            if (mat.type() == CV_8UC1) return mat;
            mat.convertTo(out, CV_8UC1, 1.0);
            return out;
        case 3: {
            cv::Mat m = mat;
            if (m.type() != CV_8UC3) mat.convertTo(m, CV_8UC3, 1.0);
            cv::cvtColor(m, out, cv::COLOR_BGR2GRAY);
            return out;
        }
        default:
            throw DitherError("Unsupported image channels: " + std::to_string(mat.channels()));
    }
}

}  // namespace MatExt

}  // namespace rj::dithers
