#include "ribbonjet/dithers/edge_filters.h"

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

ImageAfterDither CannyFilter::filter(const cv::Mat&) const {
    throwNotAvailable(*this);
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

ImageAfterDither LineFilter::filter(const cv::Mat&) const {
    throwNotAvailable(*this);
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

ImageAfterDither SketchFilter::filter(const cv::Mat&) const {
    throwNotAvailable(*this);
}

}  // namespace rj::dithers
