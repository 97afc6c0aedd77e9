#include "ribbonjet/dithers/adaptive_filters.h"

#include "ribbonjet/dithers/param_helpers.h"

namespace rj::dithers {

using namespace params;

// AdaptiveIntegralDither

std::unique_ptr<DitherAlg> AdaptiveIntegralDither::fromJson(const qm::Json& config) {
    const int t = cfg::intInRange(cfg::requireInt(config, "at_t"), "at_t", 0, 100);
    const double s = cfg::requireReal(config, "at_s_radio");
    return std::make_unique<AdaptiveIntegralDither>(t, s);
}

void AdaptiveIntegralDither::setParams(const std::vector<DitherParams>& ps) {
    takeInt(ps, "at_t", at_t);
    takeReal(ps, "at_s_radio", at_s_radio);
}

std::vector<DitherParams> AdaptiveIntegralDither::getAlgParams() const {
    return {make(QStringLiteral("明暗度阈值"), "at_t", 1, 99, 15, at_t, 1),
            make(QStringLiteral("窗口长度"), "at_s_radio", 0, 1, 0.125, at_s_radio, 0.005)};
}

qm::Json AdaptiveIntegralDither::toJson() const {
    return qm::Json{{"at_t", at_t}, {"at_s_radio", qm::json::real(at_s_radio)}};
}

ImageAfterDither AdaptiveIntegralDither::filter(const cv::Mat&) const {
    throwNotAvailable(*this);
}

// AdaptiveThresholdFilter

std::unique_ptr<DitherAlg> AdaptiveThresholdFilter::fromJson(const qm::Json& config) {
    const int b = params::blockSize(cfg::requireInt(config, "blockSize"), "blockSize");
    const double c = cfg::requireReal(config, "C");
    const int m = anyInt(cfg::requireInt(config, "method"), "method");
    return std::make_unique<AdaptiveThresholdFilter>(b, c, m);
}

void AdaptiveThresholdFilter::setParams(const std::vector<DitherParams>& ps) {
    takeInt(ps, "blockSize", blockSize);
    takeReal(ps, "C", C);
    takeInt(ps, "method", method);
}

std::vector<DitherParams> AdaptiveThresholdFilter::getAlgParams() const {
    return {
        make(QStringLiteral("窗口大小"), "blockSize", 3, 299, 11, blockSize, 2),
        make(QStringLiteral("常数C"), "C", 2, 299, 10, C),
        make(QStringLiteral("Method(\n1: ADAPTIVE_THRESH_MEAN_C\n 2: ADAPTIVE_THRESH_GAUSSIAN_C)"),
             "method", 1, 2, 1, method, 1)};
}

qm::Json AdaptiveThresholdFilter::toJson() const {
    return qm::Json{{"blockSize", blockSize}, {"C", qm::json::real(C)}, {"method", method}};
}

ImageAfterDither AdaptiveThresholdFilter::filter(const cv::Mat&) const {
    throwNotAvailable(*this);
}

// ContourFilter

std::unique_ptr<DitherAlg> ContourFilter::fromJson(const qm::Json& config) {
    const auto b = cfg::optInt(config, "blockSize");
    return std::make_unique<ContourFilter>(b ? params::blockSize(*b, "blockSize") : 31);
}

void ContourFilter::setParams(const std::vector<DitherParams>& ps) {
    takeInt(ps, "blockSize", blockSize);
}

std::vector<DitherParams> ContourFilter::getAlgParams() const {
    return {make(QStringLiteral("阈值"), "blockSize", 3, 99, 31, blockSize, 2)};
}

qm::Json ContourFilter::toJson() const {
    return qm::Json{{"blockSize", blockSize}};
}

// DocumentFilter

std::unique_ptr<DitherAlg> DocumentFilter::fromJson(const qm::Json& config) {
    const int b = params::blockSize(cfg::requireInt(config, "blockSize"), "blockSize");
    const double c = cfg::requireReal(config, "C");
    return std::make_unique<DocumentFilter>(b, c);
}

void DocumentFilter::setParams(const std::vector<DitherParams>& ps) {
    takeInt(ps, "blockSize", blockSize);
    takeReal(ps, "C", C);
}

std::vector<DitherParams> DocumentFilter::getAlgParams() const {
    return {make(QStringLiteral("窗口大小"), "blockSize", 3, 150, 11, blockSize, 2),
            make(QStringLiteral("常数C"), "C", 2, 100, 10, C, 1)};
}

qm::Json DocumentFilter::toJson() const {
    return qm::Json{{"blockSize", blockSize}, {"C", qm::json::real(C)}};
}

ImageAfterDither DocumentFilter::filter(const cv::Mat&) const {
    throwNotAvailable(*this);
}

}  // namespace rj::dithers
