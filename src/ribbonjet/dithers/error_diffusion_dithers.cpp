/*
 * Makes black and white pictures from grey ones with a single threshold, which is either applied
 * to each pixel alone or drives an error-diffusion engine set up with a kernel of weights. Both
 * classes share the helpers that read the threshold from a stored setting, describe it for editing
 * and take an edited value back. Filtering leaves the input untouched, since the engine works in
 * place on a clone.
 */
#include "ribbonjet/dithers/error_diffusion_dithers.h"

#include <opencv2/imgproc.hpp>

#include "ribbonjet/dithers/binary_util.h"
#include "ribbonjet/dithers/config_reader.h"
#include "ribbonjet/dithers/dither_error.h"

namespace rj::dithers {

namespace {
constexpr int kThresholdMin = 0;
constexpr int kThresholdMax = 255;

// The stored range starts at 0, one below the lower bound of 1 in the editing descriptor, so a
// stored 0 is within range.
int readThreshold(const qm::Json& config) {
    return cfg::intInRange(cfg::requireInt(config, "threshold"), "threshold", kThresholdMin,
                           kThresholdMax);
}

void requireGray8(const cv::Mat& m) {
    if (m.type() != CV_8UC1) {
        throw DitherError("this algorithm needs a one-channel 8-bit grey image, got " +
                          std::to_string(m.channels()) + " channel(s)");
    }
}
}  // namespace

DitherParams thresholdParams(int current) {
    return DitherParams{QStringLiteral("阈值"),
                        QStringLiteral("threshold"),
                        255,
                        1,
                        128,
                        double(current),
                        std::nullopt};
}

// The first entry with the key wins and the rest are not looked at. A list without it leaves the
// threshold as it was.
void takeThresholdParam(const std::vector<DitherParams>& params, int& threshold) {
    for (const auto& p : params) {
        if (p.key == QLatin1String("threshold")) {
            threshold = cfg::truncToInt(p.currentValue);
            return;
        }
    }
}

// StandardDither

std::unique_ptr<DitherAlg> StandardDither::fromJson(const qm::Json& config) {
    return std::make_unique<StandardDither>(readThreshold(config));
}

QString StandardDither::title() const {
    return QStringLiteral("标准算法");
}

void StandardDither::setParams(const std::vector<DitherParams>& params) {
    takeThresholdParam(params, threshold);
}

std::vector<DitherParams> StandardDither::getAlgParams() const {
    return {thresholdParams(threshold)};
}

qm::Json StandardDither::toJson() const {
    return qm::Json{{"threshold", threshold}};
}

ImageAfterDither StandardDither::filter(const cv::Mat& oriMat) const {
    return ImageAfterDither(BinaryUtil::binary(oriMat, threshold));
}

// BaseErrorDiffusionDither

IErrorDiffusion BaseErrorDiffusionDither::atkinsonKernel() {
    // Six weights of 1 stand against 2 to the power 3, so only 6/8 of the error is spread and a
    // quarter of it is dropped.
    return IErrorDiffusion::fromDitherConfig({{0, 0, 1, 1}, {1, 1, 1, 0}, {0, 1, 0, 0}}, 3, true);
}
IErrorDiffusion BaseErrorDiffusionDither::burksKernel() {
    // The weights add up to 32, which is 2 to the power 5, so the whole error is spread.
    return IErrorDiffusion::fromDitherConfig({{0, 0, 0, 8, 4}, {2, 4, 8, 4, 2}}, 5, true);
}
IErrorDiffusion BaseErrorDiffusionDither::floydSteinbergKernel() {
    return IErrorDiffusion::fromDitherConfig({{0, 0, 7}, {3, 5, 1}}, 4, true);
}
IErrorDiffusion BaseErrorDiffusionDither::jarvisJudiceNinkeKernel() {
    return IErrorDiffusion::fromDitherConfig({{0, 0, 0, 7, 5}, {3, 5, 7, 5, 3}, {1, 3, 5, 3, 1}},
                                             48, false);
}
IErrorDiffusion BaseErrorDiffusionDither::sierra2dKernel() {
    return IErrorDiffusion::fromDitherConfig({{0, 0, 0, 4, 3}, {1, 2, 3, 2, 1}}, 4, true);
}
IErrorDiffusion BaseErrorDiffusionDither::sierra3dKernel() {
    return IErrorDiffusion::fromDitherConfig({{0, 0, 0, 5, 3}, {2, 4, 5, 4, 2}, {0, 2, 3, 2, 0}}, 5,
                                             true);
}
IErrorDiffusion BaseErrorDiffusionDither::sierraLiteKernel() {
    return IErrorDiffusion::fromDitherConfig({{0, 0, 2}, {1, 1, 0}}, 2, true);
}
IErrorDiffusion BaseErrorDiffusionDither::stuckiKernel() {
    // The weights add up to 42, so the divisor is given as it is, with false, instead of as an
    // exponent.
    return IErrorDiffusion::fromDitherConfig({{0, 0, 0, 8, 4}, {2, 4, 8, 4, 2}, {1, 2, 4, 2, 1}},
                                             42, false);
}

void BaseErrorDiffusionDither::readConfig(const qm::Json& config) {
    // The title, threshold and engine are read into locals first. A throw in one of these reads
    // therefore leaves the object with its former, matching set of values.
    QString title = cfg::requireString(config, "title");
    const int t = readThreshold(config);
    IErrorDiffusion d = IErrorDiffusion::fromJson(cfg::requireObject(config, "_iErrorDiffusion"));
    title_ = std::move(title);
    threshold = t;
    iErrorDiffusion_ = std::move(d);
}

void BaseErrorDiffusionDither::setParams(const std::vector<DitherParams>& params) {
    takeThresholdParam(params, threshold);
}

std::vector<DitherParams> BaseErrorDiffusionDither::getAlgParams() const {
    return {thresholdParams(threshold)};
}

qm::Json BaseErrorDiffusionDither::toJson() const {
    // The three keys have to stay the ones readConfig requires, or a saved setting could not be
    // read back.
    qm::Json j = qm::Json::object();
    j["title"] = qm::json::toStd(title_);
    j["threshold"] = threshold;
    j["_iErrorDiffusion"] = iErrorDiffusion_.toJson();
    return j;
}

ImageAfterDither BaseErrorDiffusionDither::filter(const cv::Mat& oriMat) const {
    requireGray8(oriMat);
    // A copied cv::Mat header would share its pixels with oriMat, so the clone is what keeps the
    // caller's picture from being overwritten.
    cv::Mat out = oriMat.clone();
    iErrorDiffusion_.diffuseInPlace(out.data, out.cols, out.rows, out.step[0], threshold);
    return ImageAfterDither(std::move(out));
}

}  // namespace rj::dithers
