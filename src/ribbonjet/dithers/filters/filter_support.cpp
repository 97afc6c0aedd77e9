/*
 * Brings pictures of varying depth and channel count to 8-bit grey or BGR, depth first and
 * channels second, and checks odd-valued settings, reporting failures as DitherError.
 */
#include "ribbonjet/dithers/filters/filter_support.h"

#include <opencv2/imgproc.hpp>
#include <string>

#include "ribbonjet/dithers/dither_error.h"

namespace rj::dithers::filters {

namespace {
// An 8-bit input comes back sharing its pixels. Conversion rounds and saturates: 16-bit 32768
// becomes 128, and 65535 gives 255.996, which ends at 255.
cv::Mat eightBit(const cv::Mat& mat) {
    if (mat.depth() == CV_8U) return mat;
    cv::Mat out;
    // 16-bit pictures keep their tones; other depths are taken as they are.
    mat.convertTo(out, CV_MAKETYPE(CV_8U, mat.channels()), mat.depth() == CV_16U ? 1.0 / 256 : 1.0);
    return out;
}

// Being noreturn lets the switch defaults end without a return value.
[[noreturn]] void unsupported(const cv::Mat& mat) {
    throw DitherError("Unsupported image channels: " + std::to_string(mat.channels()));
}
}  // namespace

cv::Mat greyOf(const cv::Mat& mat) {
    // A default-constructed matrix reports 8-bit depth and one channel, so without this check it
    // would leave through case 1 as grey.
    if (mat.empty()) throw DitherError("the picture is empty");
    const cv::Mat m = eightBit(mat);
    cv::Mat out;
    switch (m.channels()) {
        case 1:
            return m;
        case 3:
            cv::cvtColor(m, out, cv::COLOR_BGR2GRAY);
            return out;
        case 4:
            cv::cvtColor(m, out, cv::COLOR_BGRA2GRAY);
            return out;
        default:
            unsupported(mat);
    }
}

cv::Mat bgrOf(const cv::Mat& mat) {
    if (mat.empty()) throw DitherError("the picture is empty");
    const cv::Mat m = eightBit(mat);
    cv::Mat out;
    switch (m.channels()) {
        case 1:
            cv::cvtColor(m, out, cv::COLOR_GRAY2BGR);
            return out;
        case 3:
            // Shares pixels with an 8-bit input, so writing to the result would change the
            // caller's picture.
            return m;
        case 4:
            cv::cvtColor(m, out, cv::COLOR_BGRA2BGR);
            return out;
        default:
            unsupported(mat);
    }
}

void requireOdd(int value, int lo, int hi, const char* what) {
    // A negative odd value passes the parity test, as -3 % 2 is -1; the lower bound has to stop
    // it.
    if (value % 2 == 0 || value < lo || value > hi) {
        throw DitherError(std::string(what) + " must be an odd number from " + std::to_string(lo) +
                          " to " + std::to_string(hi) + ", got " + std::to_string(value));
    }
}

}  // namespace rj::dithers::filters
