#include "ribbonjet/dithers/pattern_filters.h"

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

ImageAfterDither HalftoneFilter::filter(const cv::Mat&) const {
    throwNotAvailable(*this);
}

ImageAfterDither RandomSquareFilter::filter(const cv::Mat&) const {
    throwNotAvailable(*this);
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

ImageAfterDither TattooFilter::filter(const cv::Mat&) const {
    throwNotAvailable(*this);
}

}  // namespace rj::dithers
