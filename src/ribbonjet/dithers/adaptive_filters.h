/*
 * Declares four dither classes that carry their settings as plain public members and share one
 * interface: a key, a title, conversion to and from JSON and parameter lists, and a filter. Three
 * stand directly on DitherAlgImpl, while ContourFilter goes through AdaptiveThresholdFilter and
 * takes over its members and filter.
 */
#pragma once
// Binarisers that decide each pixel against a threshold taken from its neighbourhood.

#include "ribbonjet/dithers/dither_alg.h"

namespace rj::dithers {

class AdaptiveIntegralDither : public DitherAlgImpl<AdaptiveIntegralDither> {
public:
    static constexpr const char* kKey = "AdaptiveIntegralDither";
    // The constructor stores values without a range check; its defaults match those in the fields
    // table, so change both together.
    explicit AdaptiveIntegralDither(int at_t = 15, double at_s_radio = 0.125)
        : at_t(at_t), at_s_radio(at_s_radio) {}
    static std::unique_ptr<DitherAlg> fromJson(const qm::Json& config);

    QString title() const override { return QStringLiteral("自适应积分算法"); }
    void setParams(const std::vector<DitherParams>& params) override;
    std::vector<DitherParams> getAlgParams() const override;
    qm::Json toJson() const override;
    ImageAfterDither filter(const cv::Mat& oriMat) const override;

    int at_t = 15;
    // A fraction from 0 to 1 in the fields table, not a pixel count.
    double at_s_radio = 0.125;
};

class AdaptiveThresholdFilter : public DitherAlgImpl<AdaptiveThresholdFilter> {
public:
    static constexpr const char* kKey = "AdaptiveThresholdFilter";
    AdaptiveThresholdFilter(int blockSize = 11, double C = 10, int method = 1)
        : blockSize(blockSize), C(C), method(method) {}
    static std::unique_ptr<DitherAlg> fromJson(const qm::Json& config);

    QString title() const override { return QStringLiteral("自适应阈值算法"); }
    void setParams(const std::vector<DitherParams>& params) override;
    std::vector<DitherParams> getAlgParams() const override;
    qm::Json toJson() const override;
    ImageAfterDither filter(const cv::Mat& oriMat) const override;

    int blockSize = 11;
    double C = 10;
    // 1 stands for the mean and 2 for the Gaussian method, each one higher than OpenCV's own
    // constant.
    int method = 1;
};

// An AdaptiveThresholdFilter with other presets; it overrides title and the parameter and JSON
// methods but not filter.
class ContourFilter : public DitherAlgImpl<ContourFilter, AdaptiveThresholdFilter> {
public:
    static constexpr const char* kKey = "ContourFilter";
    // Passes C as 4 and method as 2, so the default object is (31, 4, 2) instead of the base's
    // (11, 10, 1).
    explicit ContourFilter(int blockSize = 31) : DitherAlgImpl(blockSize, 4, 2) {}
    static std::unique_ptr<DitherAlg> fromJson(const qm::Json& config);

    QString title() const override { return QStringLiteral("轮廓"); }
    void setParams(const std::vector<DitherParams>& params) override;
    std::vector<DitherParams> getAlgParams() const override;
    qm::Json toJson() const override;
};

// Has the same window and C defaults as AdaptiveThresholdFilter but no method, and is not derived
// from it.
class DocumentFilter : public DitherAlgImpl<DocumentFilter> {
public:
    static constexpr const char* kKey = "DocumentFilter";
    DocumentFilter(int blockSize = 11, double C = 10) : blockSize(blockSize), C(C) {}
    static std::unique_ptr<DitherAlg> fromJson(const qm::Json& config);

    QString title() const override { return QStringLiteral("文档算法"); }
    void setParams(const std::vector<DitherParams>& params) override;
    std::vector<DitherParams> getAlgParams() const override;
    qm::Json toJson() const override;
    ImageAfterDither filter(const cv::Mat& oriMat) const override;

    int blockSize = 11;
    double C = 10;
};

}  // namespace rj::dithers
