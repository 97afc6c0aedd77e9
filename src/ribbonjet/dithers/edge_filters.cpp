#include "ribbonjet/dithers/edge_filters.h"

#include "ribbonjet/dithers/param_helpers.h"

namespace rj::dithers {

using namespace params;

namespace {
const QString kThreshold1 = QStringLiteral("阈值1");
const QString kThreshold2 = QStringLiteral("阈值2");
}  // namespace

std::unique_ptr<DitherAlg> CannyFilter::fromJson(const qm::Json& config) {
    return std::make_unique<CannyFilter>(cfg::requireReal(config, "threshold1"),
                                         cfg::requireReal(config, "threshold2"));
}

void CannyFilter::setParams(const std::vector<DitherParams>& ps) {
    takeReal(ps, "threshold1", threshold1);
    takeReal(ps, "threshold2", threshold2);
}

std::vector<DitherParams> CannyFilter::getAlgParams() const {
    return {make(kThreshold1, "threshold1", 1, 200, 100, threshold1),
            make(kThreshold2, "threshold2", 1, 300, 200, threshold2)};
}

qm::Json CannyFilter::toJson() const {
    return qm::Json{{"threshold1", qm::json::real(threshold1)},
                    {"threshold2", qm::json::real(threshold2)}};
}

ImageAfterDither CannyFilter::filter(const cv::Mat&) const {
    throwNotAvailable(*this);
}

std::unique_ptr<DitherAlg> LineFilter::fromJson(const qm::Json& config) {
    // Apertures of the median blur and the Laplacian: the image library takes no larger.
    const double a = cfg::realInRange(cfg::requireReal(config, "threshold1"), "threshold1", 0, 255);
    const double b = cfg::realInRange(cfg::requireReal(config, "threshold2"), "threshold2", 0, 31);
    return std::make_unique<LineFilter>(a, b);
}

void LineFilter::setParams(const std::vector<DitherParams>& ps) {
    takeReal(ps, "threshold1", threshold1);
    takeReal(ps, "threshold2", threshold2);
}

std::vector<DitherParams> LineFilter::getAlgParams() const {
    return {make(kThreshold1, "threshold1", 1, 21, 7, threshold1, 2),
            make(kThreshold2, "threshold2", 1, 21, 5, threshold2, 2)};
}

qm::Json LineFilter::toJson() const {
    return qm::Json{{"threshold1", qm::json::real(threshold1)},
                    {"threshold2", qm::json::real(threshold2)}};
}

ImageAfterDither LineFilter::filter(const cv::Mat&) const {
    throwNotAvailable(*this);
}

std::unique_ptr<DitherAlg> SketchFilter::fromJson(const qm::Json& config) {
    auto s = std::make_unique<SketchFilter>();
    s->threshold1 = cfg::requireReal(config, "threshold1");
    s->threshold2 = cfg::requireReal(config, "threshold2");
    s->threshold3 = cfg::requireReal(config, "threshold3");
    s->threshold4 = cfg::requireReal(config, "threshold4");
    s->threshold5 = cfg::requireReal(config, "threshold5");
    s->threshold6 = cfg::requireReal(config, "threshold6");
    return s;
}

void SketchFilter::setParams(const std::vector<DitherParams>& ps) {
    takeReal(ps, "threshold1", threshold1);
    takeReal(ps, "threshold2", threshold2);
    takeReal(ps, "threshold3", threshold3);
    takeReal(ps, "threshold4", threshold4);
    takeReal(ps, "threshold5", threshold5);
    takeReal(ps, "threshold6", threshold6);
}

std::vector<DitherParams> SketchFilter::getAlgParams() const {
    return {make(kThreshold1, "threshold1", 1, 200, 60, threshold1),
            make(kThreshold2, "threshold2", 0, 1, 0.07, threshold2),
            make(QStringLiteral("阈值3"), "threshold3", 0, 0.1, 0.02, threshold3),
            make(QStringLiteral("阈值4"), "threshold4", 0, 255, 128, threshold4),
            make(QStringLiteral("阈值5"), "threshold5", 1, 200, 100, threshold5),
            make(QStringLiteral("阈值6"), "threshold6", 1, 300, 200, threshold6)};
}

qm::Json SketchFilter::toJson() const {
    return qm::Json{
        {"threshold1", qm::json::real(threshold1)}, {"threshold2", qm::json::real(threshold2)},
        {"threshold3", qm::json::real(threshold3)}, {"threshold4", qm::json::real(threshold4)},
        {"threshold5", qm::json::real(threshold5)}, {"threshold6", qm::json::real(threshold6)}};
}

ImageAfterDither SketchFilter::filter(const cv::Mat&) const {
    throwNotAvailable(*this);
}

}  // namespace rj::dithers
