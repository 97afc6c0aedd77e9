#pragma once
// Binarisers that decide each pixel against a threshold taken from its neighbourhood.

#include <QByteArray>
#include <span>

#include "ribbonjet/dithers/error_diffusion/field_table_dither.h"

namespace rj::dithers {

class AdaptiveIntegralDither : public FieldTableDither<AdaptiveIntegralDither> {
public:
    static constexpr const char* kKey = "AdaptiveIntegralDither";
    static std::span<const params::Field<AdaptiveIntegralDither>> fields();
    explicit AdaptiveIntegralDither(int at_t = 15, double at_s_radio = 0.125)
        : at_t(at_t), at_s_radio(at_s_radio) {}

    QString title() const override { return QStringLiteral("自适应积分算法"); }
    ImageAfterDither filter(const cv::Mat& oriMat) const override;

    // The square window's side in pixels for an image `width` wide.
    static int windowSide(double at_s_radio, int width);
    // Grey bytes, row after row, to 0 and 255: black where the pixel is at least at_t percent
    // darker than its window's mean.
    static QByteArray adaptiveIntegralResult(int width, int height, const QByteArray& grey,
                                             int at_t, double at_s_radio);

    int at_t = 15;
    double at_s_radio = 0.125;
};

class AdaptiveThresholdFilter : public FieldTableDither<AdaptiveThresholdFilter> {
public:
    static constexpr const char* kKey = "AdaptiveThresholdFilter";
    static std::span<const params::Field<AdaptiveThresholdFilter>> fields();
    AdaptiveThresholdFilter(int blockSize = 11, double C = 10, int method = 1)
        : blockSize(blockSize), C(C), method(method) {}

    QString title() const override { return QStringLiteral("自适应阈值算法"); }
    ImageAfterDither filter(const cv::Mat& oriMat) const override;

    int blockSize = 11;
    double C = 10;
    int method = 1;
};

// Only the neighbourhood side is stored and edited; C and the method are fixed.
class ContourFilter : public FieldTableDither<ContourFilter, AdaptiveThresholdFilter> {
public:
    static constexpr const char* kKey = "ContourFilter";
    static std::span<const params::Field<ContourFilter>> fields();
    explicit ContourFilter(int blockSize = 31) : FieldTableDither(blockSize, 4, 2) {}

    QString title() const override { return QStringLiteral("轮廓"); }
};

class DocumentFilter : public FieldTableDither<DocumentFilter> {
public:
    static constexpr const char* kKey = "DocumentFilter";
    static std::span<const params::Field<DocumentFilter>> fields();
    DocumentFilter(int blockSize = 11, double C = 10) : blockSize(blockSize), C(C) {}

    QString title() const override { return QStringLiteral("文档算法"); }
    ImageAfterDither filter(const cv::Mat& oriMat) const override;

    int blockSize = 11;
    double C = 10;
};

}  // namespace rj::dithers
