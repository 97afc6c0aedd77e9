#pragma once
// Filters that turn a picture into dark strokes on white.

#include "ribbonjet/dithers/dither_alg.h"

namespace rj::dithers {

class CannyFilter : public DitherAlgImpl<CannyFilter> {
public:
    static constexpr const char* kKey = "CannyFilter";
    CannyFilter(double threshold1 = 100, double threshold2 = 200)
        : threshold1(threshold1), threshold2(threshold2) {}
    static std::unique_ptr<DitherAlg> fromJson(const qm::Json& config);

    QString title() const override { return QStringLiteral("边缘检测Canny算法"); }
    void setParams(const std::vector<DitherParams>& params) override;
    std::vector<DitherParams> getAlgParams() const override;
    qm::Json toJson() const override;
    ImageAfterDither filter(const cv::Mat& oriMat) const override;

    double threshold1 = 100;
    double threshold2 = 200;
};

class LineFilter : public DitherAlgImpl<LineFilter> {
public:
    static constexpr const char* kKey = "LineFilter";
    LineFilter(double threshold1 = 7, double threshold2 = 5)
        : threshold1(threshold1), threshold2(threshold2) {}
    static std::unique_ptr<DitherAlg> fromJson(const qm::Json& config);

    QString title() const override { return QStringLiteral("线条化"); }
    void setParams(const std::vector<DitherParams>& params) override;
    std::vector<DitherParams> getAlgParams() const override;
    qm::Json toJson() const override;
    ImageAfterDither filter(const cv::Mat& oriMat) const override;

    double threshold1 = 7;  // median aperture
    double threshold2 = 5;  // Laplacian aperture
};

class SketchFilter : public DitherAlgImpl<SketchFilter> {
public:
    static constexpr const char* kKey = "SketchFilter";
    SketchFilter() = default;
    static std::unique_ptr<DitherAlg> fromJson(const qm::Json& config);

    QString title() const override { return QStringLiteral("铅笔素描算法"); }
    void setParams(const std::vector<DitherParams>& params) override;
    std::vector<DitherParams> getAlgParams() const override;
    qm::Json toJson() const override;
    ImageAfterDither filter(const cv::Mat& oriMat) const override;

    double threshold1 = 60;
    double threshold2 = 0.07;
    double threshold3 = 0.02;
    double threshold4 = 128;
    double threshold5 = 100;
    double threshold6 = 200;
};

}  // namespace rj::dithers
