#pragma once
// Binarisers that look at more than the pixel itself: gradients, edges, noise fields, text
// regions.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "ribbonjet/dithers/error_diffusion/field_table_dither.h"

namespace rj::dithers {

// Their stored setting starts with the title, which is not read back.
template <class Derived>
class TableDrivenDither : public FieldTableDither<Derived> {
public:
    static constexpr bool kStoresTitle = true;
};

// The 8-bit gradient magnitude: half the absolute horizontal plus half the absolute vertical
// Sobel response.
cv::Mat gradientMagnitude(const cv::Mat& grey);

// A field of reals in [0, 1), `height` rows of `width`, from the fixed seed 42.
struct NoiseField {
    int width = 0;
    int height = 0;
    std::vector<double> values;  // row after row
    double at(int x, int y) const {
        return values[std::size_t(y) * std::size_t(width) + std::size_t(x)];
    }
};

class GradientDomainDither : public TableDrivenDither<GradientDomainDither> {
public:
    static constexpr const char* kKey = "GradientDomainDither";
    static std::span<const params::Field<GradientDomainDither>> fields();

    QString title() const override { return QStringLiteral("梯度域二值化"); }
    ImageAfterDither filter(const cv::Mat& oriMat) const override;

    int threshold = 128;
    int gradientStrength = 50;
    int sharpness = 50;
};

class StructurePreservingDither : public TableDrivenDither<StructurePreservingDither> {
public:
    static constexpr const char* kKey = "StructurePreservingDither";
    static std::span<const params::Field<StructurePreservingDither>> fields();

    QString title() const override { return QStringLiteral("结构保留二值化"); }
    ImageAfterDither filter(const cv::Mat& oriMat) const override;
    // The neighbourhood side must be odd.
    void setParams(const std::vector<DitherParams>& params) override;

    // The edge-preserving smoothing, sharpened, of a grey picture at a detail level above 0.
    // Results of recent pictures are kept (up to a few label pictures' worth) and handed out
    // again for the same pixels and level; they are shared and must not be written to.
    static cv::Mat smoothed(const cv::Mat& grey, int detailLevel);
    static void forgetSmoothedPictures();
    static std::size_t keptSmoothedPictures();
    // How many times the smoothing was worked out rather than found kept, since start.
    static std::uint64_t smoothingsDone();

    int detailLevel = 50;
    double structureWeight = 0.7;
    int blockSize = 15;
};

class BlueNoiseDither : public TableDrivenDither<BlueNoiseDither> {
public:
    static constexpr const char* kKey = "BlueNoiseDither";
    static std::span<const params::Field<BlueNoiseDither>> fields();

    QString title() const override { return QStringLiteral("蓝噪声抖动"); }
    ImageAfterDither filter(const cv::Mat& oriMat) const override;

    // The noise behind the thresholds. Drawn from SplitMix64 seeded with 42 (each draw the top
    // 53 bits of the next output times 2^-53), row after row, then sharpened three times away
    // from the mean of each interior cell's eight neighbours by a factor of 0.5, 0.3 or 0.7 for
    // pattern 0, 1 or 2 (0 for any other pattern). The same on every machine.
    static NoiseField generateBlueNoise(int width, int height, int pattern);

    int noiseStrength = 50;
    int contrast = 50;
    int pattern = 0;
};

class RegionAdaptiveDither : public TableDrivenDither<RegionAdaptiveDither> {
public:
    static constexpr const char* kKey = "RegionAdaptiveDither";
    static std::span<const params::Field<RegionAdaptiveDither>> fields();

    QString title() const override { return QStringLiteral("区域自适应混合抖动"); }
    ImageAfterDither filter(const cv::Mat& oriMat) const override;
    // Non-zero where the grey picture looks like text.
    static cv::Mat textMask(const cv::Mat& grey, int textDetection);

    int threshold = 128;
    int textEnhance = 50;
    int photoEnhance = 50;
    int textDetection = 50;
};

class DocumentOptimizedDither : public TableDrivenDither<DocumentOptimizedDither> {
public:
    static constexpr const char* kKey = "DocumentOptimizedDither";
    static std::span<const params::Field<DocumentOptimizedDither>> fields();

    QString title() const override { return QStringLiteral("文档优化二值化"); }
    ImageAfterDither filter(const cv::Mat& oriMat) const override;

    struct Regions {
        cv::Mat text;  // 0 or 255
        cv::Mat lines;
    };
    Regions detectContentRegions(const cv::Mat& grey) const;

    int threshold = 128;
    int textClearness = 75;
    int lineStrength = 80;
    int imageDithering = 60;
    int detectionSensitivity = 50;
    int textThreshold = 90;
};

// The two tattoo stencil filters share their settings and their configuration: the title,
// which is not read back, then the fields.
class KVRTattooFilterBase : public DitherAlg {
public:
    static std::span<const params::Field<KVRTattooFilterBase>> fields();

    QString title() const override { return QStringLiteral("Kavrel纹身滤镜"); }
    void setParams(const std::vector<DitherParams>& params) override;
    std::vector<DitherParams> getAlgParams() const override;
    qm::Json toJson() const override;
    ImageAfterDither filter(const cv::Mat& oriMat) const override;

    // The grey picture the stencil dither works on.
    virtual cv::Mat prepare(const cv::Mat& grey) const = 0;
    // Twelve-neighbour error diffusion at 129, kept in whole numbers after every addition.
    static cv::Mat applyImprovedDithering(const cv::Mat& grey);

    double clipLimit = 4.0;
    int tileSize = 10;
    double sharpenStrength = 1.0;

protected:
    void readConfig(const qm::Json& config);
};

class KVRTattooFilter : public DitherAlgImpl<KVRTattooFilter, KVRTattooFilterBase> {
public:
    static constexpr const char* kKey = "KVRTattooFilter";
    static std::unique_ptr<DitherAlg> fromJson(const qm::Json& config);
    // Strong sharpening, then local contrast equalisation. DitherError when the tile grid is
    // finer than the picture.
    cv::Mat prepare(const cv::Mat& grey) const override;
};

class OriginalFromKVRFilter : public DitherAlgImpl<OriginalFromKVRFilter, KVRTattooFilterBase> {
public:
    static constexpr const char* kKey = "OriginalFromKVRFilter";
    static std::unique_ptr<DitherAlg> fromJson(const qm::Json& config);
    // Mild sharpening only; none of the settings is read.
    cv::Mat prepare(const cv::Mat& grey) const override;
};

}  // namespace rj::dithers
