#include "ribbonjet/dithers/filters/pattern_filters.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <random>

#include "ribbonjet/dithers/codec/cv_image_utils.h"
#include "ribbonjet/dithers/dither_error.h"
#include "ribbonjet/dithers/error_diffusion/error_diffusion_dithers.h"
#include "ribbonjet/dithers/filters/filter_support.h"

namespace rj::dithers {

using namespace params;

std::span<const Field<HalftoneFilter>> HalftoneFilter::fields() {
    // A stored radius below 1 would never advance the cell walk.
    using A = HalftoneFilter;
    static const std::vector<Field<A>> table{
        intField<A>(QStringLiteral("阈值"), "dotRadius", 2, 11, 5, &A::dotRadius)
            .step(1)
            .storedIn({1, kMaxDotRadius})
            .required()};
    return table;
}

ImageAfterDither HalftoneFilter::filter(const cv::Mat& oriMat) const {
    const int r = dotRadius;
    if (r < 1 || r > kMaxDotRadius) {
        throw DitherError("the dot radius must be from 1 to " + std::to_string(kMaxDotRadius) +
                          ", got " + std::to_string(r));
    }
    const cv::Mat grey = filters::greyOf(oriMat);
    cv::Mat out(grey.rows, grey.cols, CV_8UC1, cv::Scalar(255));
    const int cell = 2 * r;
    for (int y = 0; y < grey.rows; y += cell) {
        for (int x = 0; x < grey.cols; x += cell) {
            const cv::Rect box(x, y, std::min(cell, grey.cols - x), std::min(cell, grey.rows - y));
            const double m = cv::mean(grey(box))[0];
            const int radius = int((1 - m / 255) * r);
            if (radius <= 0) continue;
            cv::circle(out, cv::Point(x + r, y + r), radius, cv::Scalar(0), -1, cv::LINE_8, 0);
        }
    }
    return ImageAfterDither(std::move(out));
}

ImageAfterDither RandomSquareFilter::filter(const cv::Mat& oriMat) const {
    cv::Mat grey = filters::greyOf(oriMat);
    if (grey.data == oriMat.data) grey = grey.clone();
    return filterInPlace(std::move(grey));
}

ImageAfterDither RandomSquareFilter::filterInPlace(cv::Mat&& mat) const {
    cv::Mat m = filters::greyOf(mat);
    // Seeded anew from the system on every run: the pattern is meant to differ between runs.
    std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> corner(0, 3);
    std::uniform_int_distribution<int> diagonal(0, 1);
    const int rows = m.rows;
    const int cols = m.cols;
    auto single = [](std::uint8_t& p) { p = p > 128 ? 255 : 0; };
    for (int y = 0; y < rows; y += 2) {
        std::uint8_t* top = m.ptr<std::uint8_t>(y);
        std::uint8_t* bottom = y + 1 < rows ? m.ptr<std::uint8_t>(y + 1) : nullptr;
        for (int x = 0; x < cols; x += 2) {
            if (!(x < cols - 1 && y < rows - 1)) {
                single(top[x]);
                if (x + 1 < cols) single(top[x + 1]);
                if (bottom) single(bottom[x]);
                continue;
            }
            std::uint8_t* px[4] = {&top[x], &top[x + 1], &bottom[x], &bottom[x + 1]};
            const int a = (*px[0] + *px[1] + *px[2] + *px[3]) / 4;
            if (a <= 50 || a > 200) {
                const std::uint8_t v = a <= 50 ? 0 : 255;
                for (auto* p : px) *p = v;
            } else if (a <= 100 || a > 150) {
                // One pixel differs from the other three.
                const std::uint8_t v = a <= 100 ? 255 : 0;
                const int pick = corner(random);
                for (int i = 0; i < 4; ++i) *px[i] = i == pick ? v : std::uint8_t(255 - v);
            } else {
                const int pick = diagonal(random);
                const bool mainDiagonal = pick == 0;
                *px[0] = *px[3] = mainDiagonal ? 255 : 0;
                *px[1] = *px[2] = mainDiagonal ? 0 : 255;
            }
        }
    }
    return ImageAfterDither(std::move(m));
}

std::span<const Field<TattooFilter>> TattooFilter::fields() {
    using A = TattooFilter;
    static const std::vector<Field<A>> table{
        realField<A>(QStringLiteral("阴影提亮"), "threshold1", 1, 99, 35, &A::threshold1)
            .step(1)
            .required(),
        realField<A>(QStringLiteral("高光压暗"), "threshold2", 1, 99, 75, &A::threshold2)
            .step(1)
            .required(),
        realField<A>(QStringLiteral("对比度增强Alpha"), "threshold3", 5, 30, 15, &A::threshold3)
            .step(1)
            .required(),
        realField<A>(QStringLiteral("对比度增强Beta"), "threshold4", 0, 200, 100, &A::threshold4)
            .step(1)
            .required(),
        intField<A>(QStringLiteral("阈值"), "threshold5", 1, 255, 128, &A::threshold5)
            .step(1)
            .storedIn(kThresholdBounds)
            .required()};
    return table;
}

cv::Mat TattooFilter::adjustShadows(const cv::Mat& bgr, double strength) {
    cv::Mat grey;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    cv::Mat g;
    grey.convertTo(g, CV_32F, 1.0 / 255);
    cv::Mat complement;
    cv::subtract(cv::Mat::ones(g.size(), CV_32F), g, complement);
    cv::Mat darkness;
    cv::multiply(complement, complement, darkness);
    const double mu = cv::mean(darkness)[0];
    cv::Mat mask;
    cv::threshold(darkness, mask, mu, 1, cv::THRESH_BINARY);
    cv::Mat mask8;
    mask.convertTo(mask8, CV_8U, 255);
    cv::Mat mask8x3;
    cv::cvtColor(mask8, mask8x3, cv::COLOR_GRAY2BGR);
    cv::Mat m;
    mask8x3.convertTo(m, CV_32F, 1.0 / 255);
    cv::Mat picture;
    bgr.convertTo(picture, CV_32F, 1.0 / 255);
    cv::Mat liftedF;
    cv::pow(picture, 1 - strength, liftedF);
    cv::Mat lifted;
    liftedF.convertTo(lifted, CV_8U, 255);
    cv::Mat keep;
    cv::subtract(cv::Mat(m.size(), CV_32FC3, cv::Scalar::all(1)), m, keep);
    cv::Mat original32;
    bgr.convertTo(original32, CV_32F);
    cv::Mat lifted32;
    lifted.convertTo(lifted32, CV_32F);
    cv::Mat a;
    cv::multiply(original32, keep, a);
    cv::Mat b;
    cv::multiply(lifted32, m, b);
    cv::Mat sum;
    cv::add(a, b, sum);
    cv::Mat out;
    sum.convertTo(out, CV_8U);
    return out;
}

cv::Mat TattooFilter::adjustHighlights(const cv::Mat& bgr, double strength) {
    cv::Mat hsv;
    cv::cvtColor(bgr, hsv, cv::COLOR_BGR2HSV);
    std::vector<cv::Mat> channels;
    cv::split(hsv, channels);
    cv::Mat mask;
    cv::threshold(channels[2], mask, 200, 255, cv::THRESH_BINARY);
    cv::Mat v;
    channels[2].convertTo(v, CV_32F, 1.0 / 255);
    cv::Mat m;
    mask.convertTo(m, CV_32F, 1.0 / 255);
    cv::Mat factor;  // 1 - strength x m
    cv::addWeighted(m, -strength, m, 0, 1.0, factor);
    cv::Mat darkened;
    cv::multiply(v, factor, darkened);
    darkened.convertTo(channels[2], CV_8U, 255);
    cv::merge(channels, hsv);
    cv::Mat out;
    cv::cvtColor(hsv, out, cv::COLOR_HSV2BGR);
    return out;
}

cv::Mat TattooFilter::adjustContrast(const cv::Mat& bgr, double alpha, double beta) {
    cv::Mat out;
    // The absolute value mirrors a negative result instead of clipping it: stored settings
    // with a negative offset print with that look.
    cv::convertScaleAbs(bgr, out, alpha, beta);
    return out;
}

namespace {

using ValueTable = std::array<std::uint8_t, 256>;

// What an operation on 8-bit values does to each of the 256 values, when that depends on the
// value alone: the operation run on all values in one row (the library's vector path) and on
// each value alone (its scalar path). Absent when the two disagree, so a table never stands
// in for a result that would depend on where a value sits in the picture.
template <class Op>
std::optional<ValueTable> valueTable(Op&& op) {
    cv::Mat all(1, 256, CV_8UC1);
    for (int v = 0; v < 256; ++v) all.at<std::uint8_t>(0, v) = std::uint8_t(v);
    const cv::Mat row = op(all);
    if (row.type() != CV_8UC1 || row.total() != 256) return std::nullopt;
    ValueTable table{};
    for (int v = 0; v < 256; ++v) {
        const cv::Mat one = op(cv::Mat(1, 1, CV_8UC1, cv::Scalar(v)));
        if (one.type() != CV_8UC1 || one.total() != 1) return std::nullopt;
        if (one.at<std::uint8_t>(0, 0) != row.at<std::uint8_t>(0, v)) return std::nullopt;
        table[std::size_t(v)] = row.at<std::uint8_t>(0, v);
    }
    return table;
}

// The float darkness (1 - grey / 255)^2 of each grey value, as the shadow step computes it.
std::optional<std::array<float, 256>> darknessTable() {
    const auto darkness = [](const cv::Mat& grey) {
        cv::Mat g;
        grey.convertTo(g, CV_32F, 1.0 / 255);
        cv::Mat complement;
        cv::subtract(cv::Mat::ones(g.size(), CV_32F), g, complement);
        cv::Mat d;
        cv::multiply(complement, complement, d);
        return d;
    };
    cv::Mat all(1, 256, CV_8UC1);
    for (int v = 0; v < 256; ++v) all.at<std::uint8_t>(0, v) = std::uint8_t(v);
    const cv::Mat row = darkness(all);
    std::array<float, 256> table{};
    for (int v = 0; v < 256; ++v) {
        const float one = darkness(cv::Mat(1, 1, CV_8UC1, cv::Scalar(v))).at<float>(0, 0);
        if (one != row.at<float>(0, v)) return std::nullopt;
        table[std::size_t(v)] = one;
    }
    return table;
}

// Which grey values the shadow step lifts: those whose darkness lies above the mean darkness
// of the picture, compared as the library's threshold compares. The mean is summed from the
// grey histogram; absent when a darkness present in the picture lies so close to it that the
// library's own order of summation could decide otherwise.
std::optional<std::array<bool, 256>> liftedGreys(const cv::Mat& grey,
                                                 const std::array<float, 256>& darkness) {
    std::array<double, 256> count{};
    for (int y = 0; y < grey.rows; ++y) {
        const std::uint8_t* g = grey.ptr<std::uint8_t>(y);
        for (int x = 0; x < grey.cols; ++x) count[g[x]] += 1;
    }
    double sum = 0;
    for (int v = 0; v < 256; ++v) sum += count[std::size_t(v)] * double(darkness[std::size_t(v)]);
    const double mean = sum / double(grey.total());
    cv::Mat values(1, 256, CV_32FC1);
    for (int v = 0; v < 256; ++v) values.at<float>(0, v) = darkness[std::size_t(v)];
    // Partial sums of a few floats in float bound how far the library's mean may lie.
    const double slack = std::abs(mean) * 1e-6 + 1e-12;
    cv::Mat below;
    cv::Mat above;
    cv::threshold(values, below, mean - slack, 1, cv::THRESH_BINARY);
    cv::threshold(values, above, mean + slack, 1, cv::THRESH_BINARY);
    std::array<bool, 256> lifted{};
    for (int v = 0; v < 256; ++v) {
        const bool low = below.at<float>(0, v) != 0;
        if (count[std::size_t(v)] > 0 && low != (above.at<float>(0, v) != 0)) return std::nullopt;
        lifted[std::size_t(v)] = low;
    }
    return lifted;
}

template <class Fn>
void forEachPixel(cv::Mat& bgr, Fn&& fn) {
    for (int y = 0; y < bgr.rows; ++y) {
        std::uint8_t* p = bgr.ptr<std::uint8_t>(y);
        for (int x = 0; x < bgr.cols; ++x, p += 3) fn(p);
    }
}

// The tone chain on value tables: each step is a function of a grey value, a channel value or
// the HSV value alone, with both colour conversions left to the library. Absent when a table
// cannot be trusted; the caller then runs the steps one by one.
std::optional<cv::Mat> tableToneChain(const cv::Mat& bgr, double shadows, double highlights,
                                      double alpha, double beta) {
    // The shadow blend multiplies by a mask read back from 255 / 255: exactly 1 in floats.
    if (255.0f * float(1.0 / 255) != 1.0f) return std::nullopt;
    const auto darkness = darknessTable();
    const auto lift = valueTable([&](const cv::Mat& v) {
        cv::Mat f;
        v.convertTo(f, CV_32F, 1.0 / 255);
        cv::Mat p;
        cv::pow(f, 1 - shadows, p);
        cv::Mat out;
        p.convertTo(out, CV_8U, 255);
        return out;
    });
    const auto darken = valueTable([&](const cv::Mat& value) {
        cv::Mat mask;
        cv::threshold(value, mask, 200, 255, cv::THRESH_BINARY);
        cv::Mat v;
        value.convertTo(v, CV_32F, 1.0 / 255);
        cv::Mat m;
        mask.convertTo(m, CV_32F, 1.0 / 255);
        cv::Mat factor;
        cv::addWeighted(m, -highlights, m, 0, 1.0, factor);
        cv::Mat darkened;
        cv::multiply(v, factor, darkened);
        cv::Mat out;
        darkened.convertTo(out, CV_8U, 255);
        return out;
    });
    const auto contrastNegative = valueTable([&](const cv::Mat& v) {
        cv::Mat out;
        cv::convertScaleAbs(v, out, alpha, beta);
        cv::bitwise_not(out, out);
        return out;
    });
    if (!darkness || !lift || !darken || !contrastNegative) return std::nullopt;

    cv::Mat grey;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    const auto lifted = liftedGreys(grey, *darkness);
    if (!lifted) return std::nullopt;
    cv::Mat work(bgr.size(), CV_8UC3);
    for (int y = 0; y < bgr.rows; ++y) {
        const std::uint8_t* in = bgr.ptr<std::uint8_t>(y);
        const std::uint8_t* g = grey.ptr<std::uint8_t>(y);
        std::uint8_t* out = work.ptr<std::uint8_t>(y);
        for (int x = 0; x < bgr.cols; ++x, in += 3, out += 3) {
            if ((*lifted)[g[x]]) {
                out[0] = (*lift)[in[0]];
                out[1] = (*lift)[in[1]];
                out[2] = (*lift)[in[2]];
            } else {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
            }
        }
    }
    grey.release();
    cv::Mat hsv;
    cv::cvtColor(work, hsv, cv::COLOR_BGR2HSV);
    forEachPixel(hsv, [&](std::uint8_t* p) { p[2] = (*darken)[p[2]]; });
    cv::cvtColor(hsv, work, cv::COLOR_HSV2BGR);
    hsv.release();
    forEachPixel(work, [&](std::uint8_t* p) {
        p[0] = (*contrastNegative)[p[0]];
        p[1] = (*contrastNegative)[p[1]];
        p[2] = (*contrastNegative)[p[2]];
    });
    return work;
}

}  // namespace

cv::Mat TattooFilter::toneChain(const cv::Mat& picture) const {
    const cv::Mat bgr = filters::bgrOf(picture);
    if (auto toned = tableToneChain(bgr, threshold1 / 100, threshold2 / 100, threshold3 / 10,
                                    threshold4 - 100)) {
        return std::move(*toned);
    }
    cv::Mat toned = adjustShadows(bgr, threshold1 / 100);
    toned = adjustHighlights(toned, threshold2 / 100);
    toned = adjustContrast(toned, threshold3 / 10, threshold4 - 100);
    cv::bitwise_not(toned, toned);
    return toned;
}

ImageAfterDither TattooFilter::filter(const cv::Mat& oriMat) const {
    AtkinsonDither atkinson;
    atkinson.threshold = threshold5;
    return atkinson.filterInPlace(MatExt::toPrintableGray(toneChain(oriMat)));
}

ImageAfterDither TattooFilter::ditherImageMat(const cv::Mat& mat, QSizeF sizeMm,
                                              double dotsPerMM) const {
    return timedRun([&] {
        // The negative reaches the dither as grey, the way its picture bytes would.
        const cv::Mat grey = MatExt::toPrintableGray(
            toneChain(CvImageUtils::shrinkForWork(mat, kWorkingBytesPerPixel)));
        AtkinsonDither atkinson;
        atkinson.threshold = threshold5;
        return atkinson.filterInPlace(
            CvImageUtils::resizeToFitPaper(grey, dotsPerMM, sizeMm.width(), sizeMm.height()));
    });
}

}  // namespace rj::dithers
