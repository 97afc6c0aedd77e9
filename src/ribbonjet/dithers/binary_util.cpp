/*
 * Turns 8-bit grey matrices into packed printer rows, crops such rows, tells whether a picture has
 * dots and applies a fixed threshold. Packing and hasDarkDot share the limit of 128, so both agree
 * on what prints. The functions keep no state, and the async forms merely wrap the plain ones.
 */
#include "ribbonjet/dithers/binary_util.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cstdint>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "ribbonjet/dithers/dither_error.h"
#include "ribbonjet/models/rj_logger.h"
#include "ribbonjet/models/vtl_image_util.h"

namespace rj::dithers::BinaryUtil {

using models::RJLogger;

namespace {
// A dot for every value below 128: the top bit of the value, inverted.
inline std::uint8_t packEight(const std::uint8_t* p) {
    // 127 >> 7 is 0 and flips to 1, a dot; 128 >> 7 is 1 and flips to 0. One black pixel followed
    // by seven white ones gives 0x80.
    return std::uint8_t((((p[0] >> 7) ^ 1) << 7) | (((p[1] >> 7) ^ 1) << 6) |
                        (((p[2] >> 7) ^ 1) << 5) | (((p[3] >> 7) ^ 1) << 4) |
                        (((p[4] >> 7) ^ 1) << 3) | (((p[5] >> 7) ^ 1) << 2) |
                        (((p[6] >> 7) ^ 1) << 1) | ((p[7] >> 7) ^ 1));
}
}  // namespace

bool hasDarkDot(const cv::Mat& image) {
    if (image.empty()) return false;
    // Stopping at three channels leaves out the alpha of a four-channel matrix, where a low value
    // is no ink.
    const int colours = std::min(image.channels(), 3);
    for (int c = 0; c < colours; ++c) {
        cv::Mat channel;
        if (image.channels() == 1) {
            channel = image;
        } else {
            cv::extractChannel(image, channel, c);
        }
        double lowest = 0;
        cv::minMaxLoc(channel, &lowest);
        if (lowest < 128) return true;
    }
    return false;
}

bool hasDarkDot(const QByteArray& pots) {
    return std::any_of(pots.cbegin(), pots.cend(), [](char b) { return b != 0; });
}

QByteArray binaryPotsBytesWithMat(const cv::Mat& gray) {
    if (gray.type() != CV_8UC1) {
        if (gray.channels() != 1) throw DitherError("Only one channel image can get pots bytes");
        throw DitherError("only 8-bit images can be packed");
    }
    QElapsedTimer timer;
    timer.start();
    const int width = gray.cols;
    const int rows = gray.rows;
    const int perRow = (width + 7) / 8;
    const int whole = width / 8;
    // Uninitialised memory is fine because the loop writes every byte: the whole ones through
    // packEight, the last partial one below.
    QByteArray out(qsizetype(perRow) * rows, Qt::Uninitialized);
    auto* dst = reinterpret_cast<std::uint8_t*>(out.data());
    for (int y = 0; y < rows; ++y) {
        const std::uint8_t* src = gray.ptr<std::uint8_t>(y);
        std::uint8_t* row = dst + qsizetype(y) * perRow;
        for (int k = 0; k < whole; ++k) row[k] = packEight(src + 8 * k);
        // A width of 10 gives perRow 2 and whole 1: pixels 8 and 9 go to bits 0x80 and 0x40 of the
        // second byte, and the other six stay 0.
        if (whole < perRow) {
            std::uint8_t b = 0;
            for (int x = whole * 8; x < width; ++x) {
                if (src[x] < 128) b |= std::uint8_t(0x80u >> (x & 7));
            }
            row[whole] = b;
        }
    }
    if (RJLogger::isEnabled(RJLogger::Level::trace)) {
        RJLogger::t(QStringLiteral("mat to list time: %1ms").arg(timer.elapsed()));
        RJLogger::t(QStringLiteral("pots bytes length: %1, width: %2, height: %3")
                        .arg(out.size())
                        .arg(width)
                        .arg(rows));
    }
    return out;
}

// The matrix comes by value so that the coroutine holds its own reference to the pixels; nothing
// here moves the work to another thread.
QCoro::Task<QByteArray> binaryPotsBytesWithMatAsync(cv::Mat gray) {
    co_return binaryPotsBytesWithMat(gray);
}

QByteArray cropPotsBytesLeftJustify(int newWidth, int height, const QByteArray& bytes, int width) {
    if (newWidth >= width) return bytes;
    // Has to precede the reserve, where a negative width would turn into a huge unsigned size;
    // zero yields no bits.
    if (newWidth < 0) newWidth = 0;
    const auto rows = models::VtlImageUtil::getPerLineBits(bytes, width, height);
    std::vector<std::uint8_t> bits;
    bits.reserve(std::size_t(newWidth) * std::size_t(height));
    // The early return ensures newWidth is below width, so the range stays inside the row. With
    // newWidth 10, the second row starts at bit 10.
    for (const auto& row : rows) bits.insert(bits.end(), row.begin(), row.begin() + newWidth);
    return models::VtlImageUtil::getBytesFromBits(bits);
}

cv::Mat binary(const cv::Mat& gray, int threshold) {
    cv::Mat out;
    cv::threshold(gray, out, threshold, 255, cv::THRESH_BINARY);
    return out;
}

QCoro::Task<cv::Mat> binaryAsync(cv::Mat gray, int threshold) {
    co_return binary(gray, threshold);
}

}  // namespace rj::dithers::BinaryUtil
