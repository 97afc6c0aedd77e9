/*
 * Turns grey pictures into black and white, either by comparing each pixel with one threshold or
 * by handing the error of each decision on to neighbouring pixels through a weighted kernel. The
 * field tables describe the threshold once, and its descriptor, its stored form and the reading of
 * it follow from them. The diffusing class adds its engine to the stored setting, and overwrites a
 * clone or a matrix handed over to it.
 */
#include "ribbonjet/dithers/error_diffusion/error_diffusion_dithers.h"

#include <opencv2/imgproc.hpp>

#include "ribbonjet/dithers/binary_util.h"
#include "ribbonjet/dithers/config_reader.h"
#include "ribbonjet/dithers/dither_error.h"

namespace rj::dithers {

namespace {
// The one field of the plain threshold and of every error-diffusion algorithm.
template <class A>
params::Field<A> thresholdField() {
    return params::intField<A>(QStringLiteral("阈值"), "threshold", 1, 255, 128, &A::threshold)
        .storedIn(params::kThresholdBounds)
        .required();
}

void requireGray8(const cv::Mat& m) {
    if (m.type() != CV_8UC1) {
        throw DitherError("this algorithm needs a one-channel 8-bit grey image, got " +
                          std::to_string(m.channels()) + " channel(s)");
    }
}
}  // namespace

DitherParams thresholdParams(int current) {
    // Relies on the threshold being the first entry of the table; a field put before it would be
    // described instead.
    return params::describeField(StandardDither::fields()[0], current);
}

// StandardDither

std::span<const params::Field<StandardDither>> StandardDither::fields() {
    static const std::vector<params::Field<StandardDither>> table{thresholdField<StandardDither>()};
    return table;
}

QString StandardDither::title() const {
    return QStringLiteral("标准算法");
}

ImageAfterDither StandardDither::filter(const cv::Mat& oriMat) const {
    return ImageAfterDither(BinaryUtil::binary(oriMat, threshold));
}

ImageAfterDither StandardDither::filterInPlace(cv::Mat&& mat) const {
    // Source and destination are one matrix. The comparison is strict: at threshold 128 a pixel of
    // 128 becomes 0 and one of 129 becomes 255.
    cv::threshold(mat, mat, threshold, 255, cv::THRESH_BINARY);
    return ImageAfterDither(std::move(mat));
}

// BaseErrorDiffusionDither

std::span<const params::Field<BaseErrorDiffusionDither>> BaseErrorDiffusionDither::fields() {
    static const std::vector<params::Field<BaseErrorDiffusionDither>> table{
        thresholdField<BaseErrorDiffusionDither>()};
    return table;
}

IErrorDiffusion BaseErrorDiffusionDither::atkinsonKernel() {
    return IErrorDiffusion::fromDitherConfig({{0, 0, 1, 1}, {1, 1, 1, 0}, {0, 1, 0, 0}}, 3, true);
}
IErrorDiffusion BaseErrorDiffusionDither::burksKernel() {
    return IErrorDiffusion::fromDitherConfig({{0, 0, 0, 8, 4}, {2, 4, 8, 4, 2}}, 5, true);
}
IErrorDiffusion BaseErrorDiffusionDither::floydSteinbergKernel() {
    return IErrorDiffusion::fromDitherConfig({{0, 0, 7}, {3, 5, 1}}, 4, true);
}
IErrorDiffusion BaseErrorDiffusionDither::jarvisJudiceNinkeKernel() {
    // These weights add up to 48, which is no power of two, so the sum itself is given with false.
    // Floyd-Steinberg's add up to 16 and are given as the exponent 4 with true.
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
    return IErrorDiffusion::fromDitherConfig({{0, 0, 0, 8, 4}, {2, 4, 8, 4, 2}, {1, 2, 4, 2, 1}},
                                             42, false);
}

// The members are overwritten one after another, so a throw while reading the engine leaves the
// new title and threshold beside the old kernel.
void BaseErrorDiffusionDither::readConfig(const qm::Json& config) {
    title_ = cfg::requireString(config, "title");
    params::readFields(*this, config, fields());
    iErrorDiffusion_ = IErrorDiffusion::fromJson(cfg::requireObject(config, "_iErrorDiffusion"));
}

qm::Json BaseErrorDiffusionDither::toJson() const {
    // The base writes the threshold and, because kStoresTitle is true, the title, so only the
    // engine is left to add.
    qm::Json j = FieldTableDither::toJson();
    j["_iErrorDiffusion"] = iErrorDiffusion_.toJson();
    return j;
}

ImageAfterDither BaseErrorDiffusionDither::filter(const cv::Mat& oriMat) const {
    requireGray8(oriMat);
    return filterInPlace(oriMat.clone());
}

ImageAfterDither BaseErrorDiffusionDither::filterInPlace(cv::Mat&& mat) const {
    requireGray8(mat);
    // step[0] is the distance in bytes between row starts, which exceeds cols when mat is a view
    // into a wider picture.
    iErrorDiffusion_.diffuseInPlace(mat.data, mat.cols, mat.rows, mat.step[0], threshold);
    return ImageAfterDither(std::move(mat));
}

}  // namespace rj::dithers
