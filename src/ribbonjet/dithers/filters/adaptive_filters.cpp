/*
 * Turns pictures into black and white by judging each pixel against its surroundings, so that
 * uneven lighting matters less than with one threshold for all. One algorithm computes window
 * means here from running sums and lowers them by a percentage; the others use OpenCV's adaptive
 * threshold, which lowers the mean by a constant. The field tables tie the editable and stored
 * parameters to the members that the filters read, and filtering starts from a grey version of the
 * input.
 */
#include "ribbonjet/dithers/filters/adaptive_filters.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "ribbonjet/dithers/dither_error.h"
#include "ribbonjet/dithers/filters/filter_support.h"

namespace rj::dithers {

using namespace params;

// AdaptiveIntegralDither

std::span<const Field<AdaptiveIntegralDither>> AdaptiveIntegralDither::fields() {
    using A = AdaptiveIntegralDither;
    // The stored range of at_t is wider than the edited one but ends at 100, which keeps the
    // factor 100 - at_t from going negative.
    static const std::vector<Field<A>> table{
        intField<A>(QStringLiteral("明暗度阈值"), "at_t", 1, 99, 15, &A::at_t)
            .step(1)
            .storedIn({0, 100})
            .required(),
        realField<A>(QStringLiteral("窗口长度"), "at_s_radio", 0, 1, 0.125, &A::at_s_radio)
            .step(0.005)
            .required()};
    return table;
}

int AdaptiveIntegralDither::windowSide(double at_s_radio, int width) {
    const double s = at_s_radio * width;
    // Written as a negated comparison so that NaN also ends up as 1. Together with the cap below,
    // it keeps the conversion to int in range. For example, 0.125 of a width of 100 is 12.5, which
    // rounds to 13; halved to 6 by the callers, it gives a window of 6 + 1 + 6 = 13 pixels.
    if (!(s > 1)) return 1;
    if (s >= width) return width;
    return int(std::round(s));
}

namespace {

// Each pixel white when it is lighter than the mean of the window around it (clipped at the
// borders) less `at_t` percent. The window's sums come from the columns' sums over its rows,
// kept as it moves down, so only a row's worth is held: a summed-area table of a large label
// would be eight bytes a pixel, tens of MB made and zeroed for every label.
void adaptiveRows(const std::uint8_t* grey, std::size_t greyStep, std::uint8_t* out,
                  std::size_t outStep, int width, int height, int at_t, int half) {
    const std::size_t w = std::size_t(width);
    std::vector<std::int64_t> columns(w, 0);
    std::vector<std::int64_t> prefix(w + 1, 0);
    int top = 0;      // the first row in `columns`
    int bottom = -1;  // the last
    for (int y = 0; y < height; ++y) {
        const int y1 = std::max(y - half, 0);
        const int y2 = std::min(y + half, height - 1);
        // Each row is added once and later subtracted at most once, so the cost per pixel does not
        // grow with the window. With half = 6, the first pass adds rows 0 to 6 and the next adds
        // row 7 alone.
        for (; bottom < y2; ++bottom) {
            const std::uint8_t* row = grey + std::size_t(bottom + 1) * greyStep;
            for (std::size_t x = 0; x < w; ++x) columns[x] += row[x];
        }
        for (; top < y1; ++top) {
            const std::uint8_t* row = grey + std::size_t(top) * greyStep;
            for (std::size_t x = 0; x < w; ++x) columns[x] -= row[x];
        }
        // prefix[0] stays 0, so the sum over columns x1 to x2 is prefix[x2 + 1] - prefix[x1], even
        // at the left border.
        for (std::size_t x = 0; x < w; ++x) prefix[x + 1] = prefix[x] + columns[x];
        const std::uint8_t* p = grey + std::size_t(y) * greyStep;
        std::uint8_t* o = out + std::size_t(y) * outStep;
        const std::int64_t rows = y2 - y1 + 1;
        for (int x = 0; x < width; ++x) {
            const int x1 = std::max(x - half, 0);
            const int x2 = std::min(x + half, width - 1);
            const std::int64_t count = std::int64_t(x2 - x1 + 1) * rows;
            const std::int64_t sum = prefix[std::size_t(x2) + 1] - prefix[std::size_t(x1)];
            // Both sides are scaled by count, which saves dividing for the mean. With at_t 15 and
            // nine pixels adding up to 900, the limit is 765: a pixel of 85 gives 765 and turns
            // black, one of 86 gives 774 and turns white. An all-zero window stays black, as 0 is
            // not above 0.
            o[x] = double(count * p[x]) > double(sum * (100 - at_t)) / 100 ? 255 : 0;
        }
    }
}

}  // namespace

QByteArray AdaptiveIntegralDither::adaptiveIntegralResult(int width, int height,
                                                          const QByteArray& grey, int at_t,
                                                          double at_s_radio) {
    // Negative sizes are refused on their own because two of them would multiply to a positive
    // count. The product is taken in 64 bits so that it cannot overflow int.
    if (width < 0 || height < 0 || qint64(width) * height != grey.size()) {
        throw DitherError("the pixel buffer does not match its size");
    }
    QByteArray out(grey.size(), Qt::Uninitialized);
    if (grey.isEmpty()) return out;
    adaptiveRows(reinterpret_cast<const std::uint8_t*>(grey.constData()), std::size_t(width),
                 reinterpret_cast<std::uint8_t*>(out.data()), std::size_t(width), width, height,
                 at_t, windowSide(at_s_radio, width) / 2);
    return out;
}

ImageAfterDither AdaptiveIntegralDither::filter(const cv::Mat& oriMat) const {
    const cv::Mat grey = filters::greyOf(oriMat);
    cv::Mat out(grey.rows, grey.cols, CV_8UC1);
    if (!grey.empty())
        adaptiveRows(grey.ptr<std::uint8_t>(0), grey.step[0], out.ptr<std::uint8_t>(0), out.step[0],
                     grey.cols, grey.rows, at_t, windowSide(at_s_radio, grey.cols) / 2);
    return ImageAfterDither(std::move(out));
}

// AdaptiveThresholdFilter

std::span<const Field<AdaptiveThresholdFilter>> AdaptiveThresholdFilter::fields() {
    using A = AdaptiveThresholdFilter;
    static const std::vector<Field<A>> table{
        intField<A>(QStringLiteral("窗口大小"), "blockSize", 3, 299, 11, &A::blockSize)
            .step(2)
            .storedIn(kBlockSizeBounds)
            .required(),
        realField<A>(QStringLiteral("常数C"), "C", 2, 299, 10, &A::C).required(),
        intField<A>(
            QStringLiteral("Method(\n1: ADAPTIVE_THRESH_MEAN_C\n 2: ADAPTIVE_THRESH_GAUSSIAN_C)"),
            "method", 1, 2, 1, &A::method)
            .step(1)
            .required()};
    return table;
}

ImageAfterDither AdaptiveThresholdFilter::filter(const cv::Mat& oriMat) const {
    // OpenCV accepts only odd block sizes above 1, so that the window has a centre pixel.
    filters::requireOdd(blockSize, 3, kBlockSizeBounds.hi, "the block size");
    const int adaptive = method == 2 ? cv::ADAPTIVE_THRESH_GAUSSIAN_C : cv::ADAPTIVE_THRESH_MEAN_C;
    cv::Mat out;
    cv::adaptiveThreshold(filters::greyOf(oriMat), out, 255, adaptive, cv::THRESH_BINARY, blockSize,
                          C);
    return ImageAfterDither(std::move(out));
}

// ContourFilter

std::span<const Field<ContourFilter>> ContourFilter::fields() {
    using A = ContourFilter;
    // The filter itself is inherited and runs with the constructor's C of 4 and Gaussian
    // weighting. The field is not marked required, so a setting without it keeps the default of
    // 31.
    static const std::vector<Field<A>> table{
        intField<A>(QStringLiteral("阈值"), "blockSize", 3, 99, 31, &A::blockSize)
            .step(2)
            .storedIn(kBlockSizeBounds)};
    return table;
}

// DocumentFilter

std::span<const Field<DocumentFilter>> DocumentFilter::fields() {
    using A = DocumentFilter;
    // Steps of 2 from 3 stay on odd sizes, so the largest one reached below 150 is 149.
    static const std::vector<Field<A>> table{
        intField<A>(QStringLiteral("窗口大小"), "blockSize", 3, 150, 11, &A::blockSize)
            .step(2)
            .storedIn(kBlockSizeBounds)
            .required(),
        realField<A>(QStringLiteral("常数C"), "C", 2, 100, 10, &A::C).step(1).required()};
    return table;
}

ImageAfterDither DocumentFilter::filter(const cv::Mat& oriMat) const {
    filters::requireOdd(blockSize, 3, kBlockSizeBounds.hi, "the block size");
    cv::Mat binary;
    cv::adaptiveThreshold(filters::greyOf(oriMat), binary, 255, cv::ADAPTIVE_THRESH_MEAN_C,
                          cv::THRESH_BINARY, blockSize, C);
    cv::Mat equalised;
    // The input holds only 0 and 255, and equalising maps the lowest level present to 0 and the
    // highest to 255, so the opening still gets a two-level picture.
    cv::equalizeHist(binary, equalised);
    const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2, 2));
    cv::Mat out;
    // Opening erodes and then dilates, so white specks too small to hold a 2 by 2 square
    // disappear.
    cv::morphologyEx(equalised, out, cv::MORPH_OPEN, kernel);
    return ImageAfterDither(std::move(out));
}

}  // namespace rj::dithers
