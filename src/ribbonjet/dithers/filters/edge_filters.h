#pragma once
// Filters that turn a picture into dark strokes on white. They run on the picture at its own
// resolution and bring the finished black-and-white result to the paper at the end.

#include <opencv2/imgproc.hpp>
#include <span>

#include "ribbonjet/dithers/codec/cv_image_utils.h"
#include "ribbonjet/dithers/error_diffusion/field_table_dither.h"

namespace rj::dithers {

// The paper size is worked out per run and never kept, so runs of one object may overlap.
template <class Derived>
class FilterThenResize : public FieldTableDither<Derived> {
public:
    ImageAfterDither ditherImageMat(const cv::Mat& mat, QSizeF sizeMm,
                                    double dotsPerMM = 12) const override {
        const cv::Size paper =
            CvImageUtils::paperSizeInDots(dotsPerMM, sizeMm.width(), sizeMm.height());
        return this->timedRun([&] {
            return onPaper(CvImageUtils::shrinkForWork(mat, Derived::kWorkingBytesPerPixel), paper);
        });
    }

    bool resizesItsOwnResult() const override { return true; }
    bool decodesColour() const override { return Derived::kDecodesColour; }

    // The picture from bytes is decoded to grey unless Derived says otherwise.
    static constexpr bool kDecodesColour = false;
    // What the filter takes for each pixel of the picture, about; a picture whose work would
    // pass the picture memory limit is shrunk first (CvImageUtils::shrinkForWork).
    static constexpr int kWorkingBytesPerPixel = 4;

private:
    ImageAfterDither onPaper(const cv::Mat& mat, cv::Size paper) const {
        cv::Mat strokes = this->filter(mat).mat();
        if (strokes.size() == paper) return ImageAfterDither(std::move(strokes));
        cv::Mat out;
        cv::resize(strokes, out, paper, 0, 0, cv::INTER_LINEAR);
        return ImageAfterDither(std::move(out));
    }
};

class CannyFilter : public FilterThenResize<CannyFilter> {
public:
    static constexpr const char* kKey = "CannyFilter";
    static std::span<const params::Field<CannyFilter>> fields();
    CannyFilter(double threshold1 = 100, double threshold2 = 200)
        : threshold1(threshold1), threshold2(threshold2) {}

    QString title() const override { return QStringLiteral("边缘检测Canny算法"); }
    // Edges black on white at the picture's own size.
    ImageAfterDither filter(const cv::Mat& oriMat) const override;

    double threshold1 = 100;
    double threshold2 = 200;
};

class LineFilter : public FilterThenResize<LineFilter> {
public:
    static constexpr const char* kKey = "LineFilter";
    static std::span<const params::Field<LineFilter>> fields();
    LineFilter(double threshold1 = 7, double threshold2 = 5)
        : threshold1(threshold1), threshold2(threshold2) {}

    QString title() const override { return QStringLiteral("线条化"); }
    // One channel whatever the picture's layout.
    ImageAfterDither filter(const cv::Mat& oriMat) const override;

    double threshold1 = 7;  // median aperture
    double threshold2 = 5;  // Laplacian aperture
};

class SketchFilter : public FilterThenResize<SketchFilter> {
public:
    static constexpr const char* kKey = "SketchFilter";
    static constexpr bool kDecodesColour = true;
    // Its chain of blurs, blends and edges holds many full-size matrices at once.
    static constexpr int kWorkingBytesPerPixel = 144;
    static std::span<const params::Field<SketchFilter>> fields();
    SketchFilter() = default;

    QString title() const override { return QStringLiteral("铅笔素描算法"); }
    ImageAfterDither filter(const cv::Mat& oriMat) const override;

    double threshold1 = 60;
    double threshold2 = 0.07;
    double threshold3 = 0.02;
    double threshold4 = 128;
    double threshold5 = 100;
    double threshold6 = 200;
};

}  // namespace rj::dithers
