/*
 * Holds the parameter tables of four dither classes, tying each title and key to a range, a
 * default and the member that stores the value. Each table is built once, on the first call of its
 * fields, and handed out as a span. The filter bodies here produce no image but call
 * throwNotAvailable.
 */
#include "ribbonjet/dithers/adaptive_filters.h"

namespace rj::dithers {

using namespace params;

// AdaptiveIntegralDither

std::span<const Field<AdaptiveIntegralDither>> AdaptiveIntegralDither::fields() {
    using A = AdaptiveIntegralDither;
    // Static because the returned span only points into the vector, which has to outlive the call.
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

ImageAfterDither AdaptiveIntegralDither::filter(const cv::Mat&) const {
    throwNotAvailable(*this);
}

// AdaptiveThresholdFilter

std::span<const Field<AdaptiveThresholdFilter>> AdaptiveThresholdFilter::fields() {
    using A = AdaptiveThresholdFilter;
    // Steps of 2 from 3 stay on odd sizes (3, 5, up to 299), as OpenCV's adaptive threshold needs
    // a centre pixel.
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

ImageAfterDither AdaptiveThresholdFilter::filter(const cv::Mat&) const {
    throwNotAvailable(*this);
}

// ContourFilter

std::span<const Field<ContourFilter>> ContourFilter::fields() {
    using A = ContourFilter;
    // Only the window size is offered, stored in the member inherited from
    // AdaptiveThresholdFilter; the constructor fixes C and method.
    static const std::vector<Field<A>> table{
        intField<A>(QStringLiteral("阈值"), "blockSize", 3, 99, 31, &A::blockSize)
            .step(2)
            .storedIn(kBlockSizeBounds)};
    return table;
}

// DocumentFilter

std::span<const Field<DocumentFilter>> DocumentFilter::fields() {
    using A = DocumentFilter;
    // Steps of 2 from 3 give odd sizes, the last within the range being 149.
    static const std::vector<Field<A>> table{
        intField<A>(QStringLiteral("窗口大小"), "blockSize", 3, 150, 11, &A::blockSize)
            .step(2)
            .storedIn(kBlockSizeBounds)
            .required(),
        realField<A>(QStringLiteral("常数C"), "C", 2, 100, 10, &A::C).step(1).required()};
    return table;
}

ImageAfterDither DocumentFilter::filter(const cv::Mat&) const {
    throwNotAvailable(*this);
}

}  // namespace rj::dithers
