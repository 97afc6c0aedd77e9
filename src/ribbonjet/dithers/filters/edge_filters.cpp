#include "ribbonjet/dithers/filters/edge_filters.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <opencv2/photo.hpp>
#include <vector>

#include "ribbonjet/dithers/config_reader.h"
#include "ribbonjet/dithers/filters/filter_support.h"

namespace rj::dithers {

using namespace params;

std::span<const Field<CannyFilter>> CannyFilter::fields() {
    using A = CannyFilter;
    static const std::vector<Field<A>> table{
        realField<A>(QStringLiteral("阈值1"), "threshold1", 1, 200, 100, &A::threshold1).required(),
        realField<A>(QStringLiteral("阈值2"), "threshold2", 1, 300, 200, &A::threshold2)
            .required()};
    return table;
}

ImageAfterDither CannyFilter::filter(const cv::Mat& oriMat) const {
    cv::Mat edges;
    cv::Canny(filters::greyOf(oriMat), edges, threshold1, threshold2, 3, false);
    cv::bitwise_not(edges, edges);
    return ImageAfterDither(std::move(edges));
}

std::span<const Field<LineFilter>> LineFilter::fields() {
    // Stored apertures of the median blur and the Laplacian: the image library takes no larger.
    using A = LineFilter;
    static const std::vector<Field<A>> table{
        realField<A>(QStringLiteral("阈值1"), "threshold1", 1, 21, 7, &A::threshold1)
            .step(2)
            .storedIn({0, 255})
            .required(),
        realField<A>(QStringLiteral("阈值2"), "threshold2", 1, 21, 5, &A::threshold2)
            .step(2)
            .storedIn({0, 31})
            .required()};
    return table;
}

ImageAfterDither LineFilter::filter(const cv::Mat& oriMat) const {
    const int median = cfg::truncToInt(threshold1);
    const int laplacian = cfg::truncToInt(threshold2);
    filters::requireOdd(median, 1, 255, "the median aperture");
    filters::requireOdd(laplacian, 1, 31, "the Laplacian aperture");
    cv::Mat blurred;
    cv::medianBlur(filters::greyOf(oriMat), blurred, median);
    cv::Mat lines;
    cv::Laplacian(blurred, lines, CV_8U, laplacian, 1, 0, cv::BORDER_DEFAULT);
    cv::threshold(lines, lines, 127, 255, cv::THRESH_BINARY);
    cv::bitwise_not(lines, lines);
    return ImageAfterDither(std::move(lines));
}

std::span<const Field<SketchFilter>> SketchFilter::fields() {
    using A = SketchFilter;
    static const std::vector<Field<A>> table{
        realField<A>(QStringLiteral("阈值1"), "threshold1", 1, 200, 60, &A::threshold1).required(),
        realField<A>(QStringLiteral("阈值2"), "threshold2", 0, 1, 0.07, &A::threshold2).required(),
        realField<A>(QStringLiteral("阈值3"), "threshold3", 0, 0.1, 0.02, &A::threshold3)
            .required(),
        realField<A>(QStringLiteral("阈值4"), "threshold4", 0, 255, 128, &A::threshold4).required(),
        realField<A>(QStringLiteral("阈值5"), "threshold5", 1, 200, 100, &A::threshold5).required(),
        realField<A>(QStringLiteral("阈值6"), "threshold6", 1, 300, 200, &A::threshold6)
            .required()};
    return table;
}

namespace {

// The grey sketch as the image library's pencil sketch makes it, for the three-channel copy
// of an 8-bit one-channel picture.
cv::Mat librarySketch(const cv::Mat& grey, float sigmaS, float sigmaR, float shade) {
    cv::Mat colour;
    cv::cvtColor(grey, colour, cv::COLOR_GRAY2BGR);
    cv::Mat sketch;
    cv::Mat colourSketch;
    cv::pencilSketch(colour, sketch, colourSketch, sigmaS, sigmaR, shade);
    return sketch;
}

// The same grey sketch worked out on the one channel. The library keeps only the first of
// its three smoothing passes for the grey sketch: for every dot it counts the dots of its row
// and of its column whose distance in the domain transform stays within a radius, and the
// shade factor scales the sum. The domain transform of a line is the running sum of
// 1 + ratio x (the three equal channels' absolute steps added one by one), in floats, and the
// window search keeps the library's quirks (the first upper bound is searched without the
// end marker), so every count and every float step agrees with the library's.
class SketchCounts {
public:
    SketchCounts(float ratio, float radius) : ratio_(ratio), radius_(radius) {}

    // Adds the window counts of each dot of the line v[0 .. n) to out[0 .. n).
    void addLine(const std::uint8_t* v, int n, std::uint16_t* out) {
        domain_.resize(std::size_t(n) + 1);
        const float unit = float(1.0 / 255.0);
        float before = float(v[0]) * unit;
        domain_[0] = 1.0f + ratio_ * 0.0f;
        for (int k = 1; k < n; ++k) {
            const float x = float(v[k]) * unit;
            const float step = std::fabs(x - before);
            const float distance = ((0.0f + step) + step) + step;
            domain_[std::size_t(k)] = (1.0f + ratio_ * distance) + domain_[std::size_t(k) - 1];
            before = x;
        }
        domain_[std::size_t(n)] = std::numeric_limits<float>::infinity();
        const float* d = domain_.data();
        const auto firstAbove = [&](float bound) {
            for (int j = 0; j < n; ++j)
                if (d[j] > bound) return j;
            return 0;
        };
        int lower = firstAbove(d[0] - radius_);
        int upper = firstAbove(d[0] + radius_);
        out[0] = std::uint16_t(out[0] + (upper - lower));
        int advance = 0;  // shared by both searches, as the library's is
        for (int j = 1; j < n; ++j) {
            const float low = d[j] - radius_;
            const float high = d[j] + radius_;
            for (int k = lower, count = 0; k <= n; ++k, ++count) {
                if (d[k] > low) {
                    advance = count;
                    break;
                }
            }
            lower += advance;
            for (int k = upper, count = 0; k <= n; ++k, ++count) {
                if (d[k] > high) {
                    advance = count;
                    break;
                }
            }
            upper += advance;
            out[j] = std::uint16_t(out[j] + (upper - lower));
        }
    }

private:
    float ratio_;
    float radius_;
    std::vector<float> domain_;
};

cv::Mat pencilSketchGrey(const cv::Mat& grey, float sigmaS, float sigmaR, float shade) {
    const float ratio = sigmaS / sigmaR;
    // The first pass's spread, computed in doubles and kept in floats as the library does.
    const float sigmaH =
        float(double(sigmaS) * std::sqrt(3.0) * std::pow(2.0, 2) / std::sqrt(std::pow(4.0, 3) - 1));
    const float radius = float(std::sqrt(3.0) * double(sigmaH));
    const bool plain = std::isfinite(ratio) && ratio >= 0 && std::isfinite(radius) && radius > 0;
    if (!plain || grey.rows < 2 || grey.cols < 2 || grey.rows + grey.cols > 65535) {
        return librarySketch(grey, sigmaS, sigmaR, shade);
    }
    SketchCounts counts(ratio, radius);
    // Columns first, on the transposed picture so that each line is contiguous.
    cv::Mat across;
    cv::transpose(grey, across);
    cv::Mat columnCounts(across.size(), CV_16UC1, cv::Scalar(0));
    for (int x = 0; x < across.rows; ++x) {
        counts.addLine(across.ptr<std::uint8_t>(x), across.cols,
                       columnCounts.ptr<std::uint16_t>(x));
    }
    across.release();
    cv::Mat total;
    cv::transpose(columnCounts, total);
    columnCounts.release();
    for (int y = 0; y < total.rows; ++y) {
        counts.addLine(grey.ptr<std::uint8_t>(y), grey.cols, total.ptr<std::uint16_t>(y));
    }
    // The grey value of each count: shade x count, then to 8 bits with scale 255.
    std::vector<std::uint8_t> tone(std::size_t(grey.rows + grey.cols) + 1);
    for (std::size_t n = 0; n < tone.size(); ++n) {
        const float value = (shade * float(n)) * 255.0f;
        tone[n] = std::uint8_t(std::clamp<long>(std::lrint(value), 0, 255));
    }
    cv::Mat out(grey.size(), CV_8UC1);
    for (int y = 0; y < out.rows; ++y) {
        const std::uint16_t* n = total.ptr<std::uint16_t>(y);
        std::uint8_t* o = out.ptr<std::uint8_t>(y);
        for (int x = 0; x < out.cols; ++x) o[x] = tone[n[x]];
    }
    return out;
}

}  // namespace

ImageAfterDither SketchFilter::filter(const cv::Mat& oriMat) const {
    cv::Mat edges;
    cv::Canny(filters::greyOf(oriMat), edges, threshold5, threshold6, 3, false);
    cv::Mat sketch =
        pencilSketchGrey(edges, float(threshold1), float(threshold2), float(threshold3));
    cv::threshold(sketch, sketch, threshold4, 255, cv::THRESH_BINARY);
    return ImageAfterDither(std::move(sketch));
}

}  // namespace rj::dithers
