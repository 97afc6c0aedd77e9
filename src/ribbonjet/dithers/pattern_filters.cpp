#include "ribbonjet/dithers/pattern_filters.h"

#include "ribbonjet/dithers/param_helpers.h"

namespace rj::dithers {

using namespace params;

std::unique_ptr<DitherAlg> HalftoneFilter::fromJson(const qm::Json& config) {
    // A radius below 1 would never advance the cell walk.
    return std::make_unique<HalftoneFilter>(
        cfg::intInRange(cfg::requireInt(config, "dotRadius"), "dotRadius", 1, kMaxDotRadius));
}

void HalftoneFilter::setParams(const std::vector<DitherParams>& ps) {
    takeInt(ps, "dotRadius", dotRadius);
}

std::vector<DitherParams> HalftoneFilter::getAlgParams() const {
    return {make(QStringLiteral("阈值"), "dotRadius", 2, 11, 5, dotRadius, 1)};
}

qm::Json HalftoneFilter::toJson() const {
    return qm::Json{{"dotRadius", dotRadius}};
}

ImageAfterDither HalftoneFilter::filter(const cv::Mat&) const {
    throwNotAvailable(*this);
}

ImageAfterDither RandomSquareFilter::filter(const cv::Mat&) const {
    throwNotAvailable(*this);
}

std::unique_ptr<DitherAlg> TattooFilter::fromJson(const qm::Json& config) {
    auto t = std::make_unique<TattooFilter>();
    t->threshold1 = cfg::requireReal(config, "threshold1");
    t->threshold2 = cfg::requireReal(config, "threshold2");
    t->threshold3 = cfg::requireReal(config, "threshold3");
    t->threshold4 = cfg::requireReal(config, "threshold4");
    t->threshold5 = params::threshold(cfg::requireInt(config, "threshold5"), "threshold5");
    return t;
}

void TattooFilter::setParams(const std::vector<DitherParams>& ps) {
    takeReal(ps, "threshold1", threshold1);
    takeReal(ps, "threshold2", threshold2);
    takeReal(ps, "threshold3", threshold3);
    takeReal(ps, "threshold4", threshold4);
    takeInt(ps, "threshold5", threshold5);
}

std::vector<DitherParams> TattooFilter::getAlgParams() const {
    return {make(QStringLiteral("阴影提亮"), "threshold1", 1, 99, 35, threshold1, 1),
            make(QStringLiteral("高光压暗"), "threshold2", 1, 99, 75, threshold2, 1),
            make(QStringLiteral("对比度增强Alpha"), "threshold3", 5, 30, 15, threshold3, 1),
            make(QStringLiteral("对比度增强Beta"), "threshold4", 0, 200, 100, threshold4, 1),
            make(QStringLiteral("阈值"), "threshold5", 1, 255, 128, threshold5, 1)};
}

qm::Json TattooFilter::toJson() const {
    return qm::Json{{"threshold1", qm::json::real(threshold1)},
                    {"threshold2", qm::json::real(threshold2)},
                    {"threshold3", qm::json::real(threshold3)},
                    {"threshold4", qm::json::real(threshold4)},
                    {"threshold5", threshold5}};
}

ImageAfterDither TattooFilter::filter(const cv::Mat&) const {
    throwNotAvailable(*this);
}

}  // namespace rj::dithers
