#include "ribbonjet/dithers/structure_binarisers.h"

#include "ribbonjet/dithers/param_helpers.h"

namespace rj::dithers {

using namespace params;

namespace {
int optThreshold(const qm::Json& c, const char* key, int def) {
    const auto v = cfg::optInt(c, key);
    return v ? params::threshold(*v, key) : def;
}
int optAnyInt(const qm::Json& c, const char* key, int def) {
    const auto v = cfg::optInt(c, key);
    return v ? anyInt(*v, key) : def;
}
}  // namespace

// GradientDomainDither

std::unique_ptr<DitherAlg> GradientDomainDither::fromJson(const qm::Json& c) {
    auto a = std::make_unique<GradientDomainDither>();
    a->threshold = optThreshold(c, "threshold", 128);
    a->gradientStrength = optAnyInt(c, "gradientStrength", 50);
    a->sharpness = optAnyInt(c, "sharpness", 50);
    return a;
}

void GradientDomainDither::setParams(const std::vector<DitherParams>& ps) {
    takeInt(ps, "threshold", threshold);
    takeInt(ps, "gradientStrength", gradientStrength);
    takeInt(ps, "sharpness", sharpness);
}

std::vector<DitherParams> GradientDomainDither::getAlgParams() const {
    return {make(QStringLiteral("基础阈值"), "threshold", 1, 255, 128, threshold),
            make(QStringLiteral("梯度强度"), "gradientStrength", 0, 100, 50, gradientStrength),
            make(QStringLiteral("锐度"), "sharpness", 0, 100, 50, sharpness)};
}

qm::Json GradientDomainDither::toJson() const {
    return qm::Json{{"title", qm::json::toStd(title())},
                    {"threshold", threshold},
                    {"gradientStrength", gradientStrength},
                    {"sharpness", sharpness}};
}

ImageAfterDither GradientDomainDither::filter(const cv::Mat&) const { throwNotAvailable(*this); }

// StructurePreservingDither

std::unique_ptr<DitherAlg> StructurePreservingDither::fromJson(const qm::Json& c) {
    auto a = std::make_unique<StructurePreservingDither>();
    a->detailLevel = optAnyInt(c, "detailLevel", 50);
    a->structureWeight = cfg::optReal(c, "structureWeight").value_or(0.7);
    const auto b = cfg::optInt(c, "blockSize");
    a->blockSize = b ? params::blockSize(*b, "blockSize") : 15;
    return a;
}

void StructurePreservingDither::setParams(const std::vector<DitherParams>& ps) {
    takeInt(ps, "detailLevel", detailLevel);
    takeReal(ps, "structureWeight", structureWeight);
    takeInt(ps, "blockSize", blockSize);
    if (blockSize % 2 == 0 && blockSize < 4095) ++blockSize;
}

std::vector<DitherParams> StructurePreservingDither::getAlgParams() const {
    return {make(QStringLiteral("细节级别"), "detailLevel", 0, 100, 50, detailLevel),
            make(QStringLiteral("结构权重"), "structureWeight", 0, 1, 0.7, structureWeight),
            make(QStringLiteral("块大小"), "blockSize", 3, 31, 15, blockSize)};
}

qm::Json StructurePreservingDither::toJson() const {
    return qm::Json{{"title", qm::json::toStd(title())},
                    {"detailLevel", detailLevel},
                    {"structureWeight", qm::json::real(structureWeight)},
                    {"blockSize", blockSize}};
}

ImageAfterDither StructurePreservingDither::filter(const cv::Mat&) const {
    throwNotAvailable(*this);
}

// BlueNoiseDither

std::unique_ptr<DitherAlg> BlueNoiseDither::fromJson(const qm::Json& c) {
    auto a = std::make_unique<BlueNoiseDither>();
    a->noiseStrength = optAnyInt(c, "noiseStrength", 50);
    a->contrast = optAnyInt(c, "contrast", 50);
    a->pattern = optAnyInt(c, "pattern", 0);
    return a;
}

void BlueNoiseDither::setParams(const std::vector<DitherParams>& ps) {
    takeInt(ps, "noiseStrength", noiseStrength);
    takeInt(ps, "contrast", contrast);
    takeInt(ps, "pattern", pattern);
}

std::vector<DitherParams> BlueNoiseDither::getAlgParams() const {
    return {make(QStringLiteral("噪声强度"), "noiseStrength", 0, 100, 50, noiseStrength),
            make(QStringLiteral("对比度"), "contrast", 0, 100, 50, contrast),
            make(QStringLiteral("模式"), "pattern", 0, 2, 0, pattern)};
}

qm::Json BlueNoiseDither::toJson() const {
    return qm::Json{{"title", qm::json::toStd(title())},
                    {"noiseStrength", noiseStrength},
                    {"contrast", contrast},
                    {"pattern", pattern}};
}

ImageAfterDither BlueNoiseDither::filter(const cv::Mat&) const { throwNotAvailable(*this); }

// RegionAdaptiveDither

std::unique_ptr<DitherAlg> RegionAdaptiveDither::fromJson(const qm::Json& c) {
    auto a = std::make_unique<RegionAdaptiveDither>();
    a->threshold = optThreshold(c, "threshold", 128);
    a->textEnhance = optAnyInt(c, "textEnhance", 50);
    a->photoEnhance = optAnyInt(c, "photoEnhance", 50);
    a->textDetection = optAnyInt(c, "textDetection", 50);
    return a;
}

void RegionAdaptiveDither::setParams(const std::vector<DitherParams>& ps) {
    takeInt(ps, "threshold", threshold);
    takeInt(ps, "textEnhance", textEnhance);
    takeInt(ps, "photoEnhance", photoEnhance);
    takeInt(ps, "textDetection", textDetection);
}

std::vector<DitherParams> RegionAdaptiveDither::getAlgParams() const {
    return {make(QStringLiteral("基础阈值"), "threshold", 1, 255, 128, threshold),
            make(QStringLiteral("文本增强"), "textEnhance", 0, 100, 50, textEnhance),
            make(QStringLiteral("图像增强"), "photoEnhance", 0, 100, 50, photoEnhance),
            make(QStringLiteral("文本检测"), "textDetection", 0, 100, 50, textDetection)};
}

qm::Json RegionAdaptiveDither::toJson() const {
    return qm::Json{{"title", qm::json::toStd(title())},
                    {"threshold", threshold},
                    {"textEnhance", textEnhance},
                    {"photoEnhance", photoEnhance},
                    {"textDetection", textDetection}};
}

ImageAfterDither RegionAdaptiveDither::filter(const cv::Mat&) const { throwNotAvailable(*this); }

// DocumentOptimizedDither

std::unique_ptr<DitherAlg> DocumentOptimizedDither::fromJson(const qm::Json& c) {
    auto a = std::make_unique<DocumentOptimizedDither>();
    a->threshold = optThreshold(c, "threshold", 128);
    a->textClearness = optAnyInt(c, "textClearness", 75);
    a->lineStrength = optAnyInt(c, "lineStrength", 80);
    a->imageDithering = optAnyInt(c, "imageDithering", 60);
    a->detectionSensitivity = optAnyInt(c, "detectionSensitivity", 50);
    a->textThreshold = optThreshold(c, "textThreshold", 90);
    return a;
}

void DocumentOptimizedDither::setParams(const std::vector<DitherParams>& ps) {
    takeInt(ps, "threshold", threshold);
    takeInt(ps, "textClearness", textClearness);
    takeInt(ps, "lineStrength", lineStrength);
    takeInt(ps, "imageDithering", imageDithering);
    takeInt(ps, "detectionSensitivity", detectionSensitivity);
    takeInt(ps, "textThreshold", textThreshold);
}

std::vector<DitherParams> DocumentOptimizedDither::getAlgParams() const {
    return {make(QStringLiteral("基础阈值"), "threshold", 1, 255, 128, threshold),
            make(QStringLiteral("文字清晰度"), "textClearness", 0, 100, 75, textClearness),
            make(QStringLiteral("线条强度"), "lineStrength", 0, 100, 80, lineStrength),
            make(QStringLiteral("图像抖动"), "imageDithering", 0, 100, 60, imageDithering),
            make(QStringLiteral("检测灵敏度"), "detectionSensitivity", 0, 100, 50,
                 detectionSensitivity),
            make(QStringLiteral("文字阈值"), "textThreshold", 1, 255, 90, textThreshold)};
}

qm::Json DocumentOptimizedDither::toJson() const {
    return qm::Json{{"title", qm::json::toStd(title())},
                    {"threshold", threshold},
                    {"textClearness", textClearness},
                    {"lineStrength", lineStrength},
                    {"imageDithering", imageDithering},
                    {"detectionSensitivity", detectionSensitivity},
                    {"textThreshold", textThreshold}};
}

ImageAfterDither DocumentOptimizedDither::filter(const cv::Mat&) const {
    throwNotAvailable(*this);
}

// KVR tattoo filters

void KVRTattooFilterBase::readConfig(const qm::Json& c) {
    if (auto v = cfg::optReal(c, "clipLimit")) clipLimit = cfg::realInRange(*v, "clipLimit", 0, 1000);
    if (auto v = cfg::optInt(c, "tileSize")) tileSize = cfg::intInRange(*v, "tileSize", 1, 256);
    if (auto v = cfg::optReal(c, "sharpenStrength")) sharpenStrength = *v;
}

qm::Json KVRTattooFilterBase::toJson() const {
    return qm::Json{{"title", qm::json::toStd(title())},
                    {"clipLimit", qm::json::real(clipLimit)},
                    {"tileSize", tileSize},
                    {"sharpenStrength", qm::json::real(sharpenStrength)}};
}

ImageAfterDither KVRTattooFilterBase::filter(const cv::Mat&) const { throwNotAvailable(*this); }

std::unique_ptr<DitherAlg> KVRTattooFilter::fromJson(const qm::Json& c) {
    auto a = std::make_unique<KVRTattooFilter>();
    a->readConfig(c);
    return a;
}

std::unique_ptr<DitherAlg> OriginalFromKVRFilter::fromJson(const qm::Json& c) {
    auto a = std::make_unique<OriginalFromKVRFilter>();
    a->readConfig(c);
    return a;
}

}  // namespace rj::dithers
