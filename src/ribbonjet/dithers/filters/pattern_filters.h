#pragma once
// Filters that render grey levels as shapes, and the tattoo tone chain.

#include <span>

#include "ribbonjet/dithers/error_diffusion/field_table_dither.h"

namespace rj::dithers {

class HalftoneFilter : public FieldTableDither<HalftoneFilter> {
public:
    static constexpr const char* kKey = "HalftoneFilter";
    static constexpr int kMaxDotRadius = 1000;
    static std::span<const params::Field<HalftoneFilter>> fields();
    explicit HalftoneFilter(int dotRadius = 5) : dotRadius(dotRadius) {}

    QString title() const override { return QStringLiteral("Halftone Filter"); }
    ImageAfterDither filter(const cv::Mat& oriMat) const override;

    int dotRadius = 5;
};

class RandomSquareFilter : public DitherAlgImpl<RandomSquareFilter> {
public:
    static constexpr const char* kKey = "RandomSquareFilter";
    RandomSquareFilter() = default;
    static std::unique_ptr<DitherAlg> fromJson(const qm::Json&) {
        return std::make_unique<RandomSquareFilter>();
    }

    QString title() const override { return QStringLiteral("RandomSquareFilter"); }
    void setParams(const std::vector<DitherParams>&) override {}
    std::vector<DitherParams> getAlgParams() const override { return {}; }
    qm::Json toJson() const override { return qm::Json::object(); }
    ImageAfterDither filter(const cv::Mat& oriMat) const override;
    // Rewrites the grey pixels handed over; the pattern differs from run to run.
    ImageAfterDither filterInPlace(cv::Mat&& mat) const override;
};

class TattooFilter : public FieldTableDither<TattooFilter> {
public:
    static constexpr const char* kKey = "TattooFilter";
    static std::span<const params::Field<TattooFilter>> fields();
    TattooFilter() = default;

    QString title() const override { return QStringLiteral("纹身滤镜"); }
    // The tone chain and the dither at the picture's own size.
    ImageAfterDither filter(const cv::Mat& oriMat) const override;
    // The tone chain at the picture's own size, the dither on the paper.
    ImageAfterDither ditherImageMat(const cv::Mat& mat, QSizeF sizeMm,
                                    double dotsPerMM = 12) const override;
    bool resizesItsOwnResult() const override { return true; }
    bool decodesColour() const override { return true; }
    // What the tone chain takes for each pixel of the picture, about; a picture whose chain
    // would pass the picture memory limit is shrunk first (CvImageUtils::shrinkForWork).
    static constexpr int kWorkingBytesPerPixel = 144;

    // The negative of the toned picture (BGR), before it becomes grey.
    cv::Mat toneChain(const cv::Mat& picture) const;
    // The tone steps, each on an 8-bit BGR picture, each giving a new one.
    static cv::Mat adjustShadows(const cv::Mat& bgr, double strength);
    static cv::Mat adjustHighlights(const cv::Mat& bgr, double strength);
    static cv::Mat adjustContrast(const cv::Mat& bgr, double alpha, double beta);

    double threshold1 = 35;
    double threshold2 = 75;
    double threshold3 = 15;
    double threshold4 = 100;
    int threshold5 = 128;
};

}  // namespace rj::dithers
