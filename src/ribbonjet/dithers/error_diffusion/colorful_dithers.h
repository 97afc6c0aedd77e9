#pragma once
// The colour family: algorithms that keep colour and reduce it to a palette, or only shade
// it. Their results cannot be packed into 1-bit rows.

#include <array>

#include "ribbonjet/dithers/dither_alg.h"

namespace rj::dithers {

using Palette = std::vector<std::vector<int>>;

// Base of the colour algorithms: the picture reaches the algorithm in colour, only resized.
class ColorfulBaseFilter : public DitherAlg {
public:
    // Any picture to 8-bit BGR or BGRA: grey is expanded, 16-bit scaled down, other depths
    // converted as they are. Never the caller's pixels when a conversion was needed.
    static cv::Mat ensureColorMat(const cv::Mat& mat);

    ImageAfterDither ditherImageMat(const cv::Mat& mat, QSizeF sizeMm,
                                    double dotsPerMM = 12) const override;
    bool keepsColour() const override { return true; }

protected:
    QString logTitle() const override { return QStringLiteral("晕染"); }
};

// The palette engine's configuration.
class IColorErrorDiffusion {
public:
    static constexpr int kMaxColors = 256;
    static constexpr int kMaxChannels = 4;

    // Divisor 4 with shifting, whatever the kernel. DitherError "matrix must not be empty",
    // "palette must not be empty", "palette colors must share the same channel size".
    static IColorErrorDiffusion fromDitherConfig(std::vector<std::vector<int>> matrix,
                                                 Palette palette, bool preserveAlpha);
    static IColorErrorDiffusion fromJson(const qm::Json& j);
    qm::Json toJson() const;

    // Reduces a copy of the pixels (interleaved channels, row after row) to the palette.
    // Channels past the palette's (alpha) are left as they are. DitherError "image channels
    // must be >= palette channels".
    QByteArray diffuseImage(const QByteArray& bytes, int width, int height, int channels) const;
    // As diffuseImage, on a worker, with an engine of its own rebuilt from the stored form.
    QCoro::Task<QByteArray> diffuseImageAsync(QByteArray bytes, int width, int height,
                                              int channels) const;
    // As diffuseImage, in the pixels of an 8-bit matrix.
    void diffuseInPlace(cv::Mat& mat) const;

    const std::vector<std::vector<int>>& matrix() const { return matrix_; }
    const Palette& palette() const { return palette_; }
    int paletteChannels() const { return paletteChannels_; }
    bool preserveAlpha() const { return preserveAlpha_; }
    bool operator==(const IColorErrorDiffusion&) const = default;

private:
    std::vector<std::vector<int>> matrix_;
    int divisor_ = 4;
    int matrixHeight_ = 0;
    int matrixWidth_ = 0;
    int startingOffset_ = 1;
    bool useShifting_ = true;
    Palette palette_;
    int paletteChannels_ = 3;
    bool preserveAlpha_ = true;
};

class ColorBaseErrorDiffusionDither
    : public DitherAlgImpl<ColorBaseErrorDiffusionDither, ColorfulBaseFilter> {
public:
    static constexpr const char* kKey = "ColorBaseErrorDiffusionDither";

    static const Palette& defaultPalette();
    static ColorBaseErrorDiffusionDither custom(const Palette& palette, const QString& title);
    static ColorBaseErrorDiffusionDither floydSteinberg();

    // Reuses the kernel of the first configuration; nothing before it.
    void applyPalette(const Palette& palette, const QString& title);

    QString title() const override { return title_; }
    void setParams(const std::vector<DitherParams>&) override {}
    std::vector<DitherParams> getAlgParams() const override { return {}; }
    qm::Json toJson() const override;
    ImageAfterDither filter(const cv::Mat& oriMat) const override;

    const IColorErrorDiffusion& diffusion() const { return diffusion_; }
    const Palette& palette() const { return palette_; }
    bool preserveAlpha() const { return preserveAlpha_; }

protected:
    ColorBaseErrorDiffusionDither() = default;
    QString logTitle() const override { return title(); }
    void configure(const std::vector<std::vector<int>>& matrix, const Palette& palette,
                   bool preserveAlpha, bool reset, const QString& title);
    void readConfig(const qm::Json& config);

private:
    IColorErrorDiffusion diffusion_;
    QString title_;
    Palette palette_;
    bool preserveAlpha_ = true;
    std::vector<std::vector<int>> baseMatrix_;
    int baseDivisor_ = 4;
    bool baseUseShifting_ = true;
    bool baseConfigured_ = false;
};

class ColorFloydSteinbergDither
    : public DitherAlgImpl<ColorFloydSteinbergDither, ColorBaseErrorDiffusionDither> {
public:
    static constexpr const char* kKey = "ColorFloydSteinbergDither";
    ColorFloydSteinbergDither();
    static std::unique_ptr<DitherAlg> fromJson(const qm::Json& config);
};

class RetroGameFilter : public DitherAlgImpl<RetroGameFilter, ColorBaseErrorDiffusionDither> {
public:
    static constexpr const char* kKey = "RetroGameFilter";
    explicit RetroGameFilter(int paletteIndex = 0);
    static std::unique_ptr<DitherAlg> fromJson(const qm::Json& config);

    static const Palette& paletteOf(int index);
    static QString titleOf(int index);

    void setParams(const std::vector<DitherParams>& params) override;
    std::vector<DitherParams> getAlgParams() const override;
    qm::Json toJson() const override;

    int paletteIndex() const { return paletteIndex_; }

private:
    int paletteIndex_ = 0;
};

class OriginalColorfulFilter : public DitherAlgImpl<OriginalColorfulFilter, ColorfulBaseFilter> {
public:
    static constexpr const char* kKey = "OriginalColorfulFilter";
    static std::unique_ptr<DitherAlg> fromJson(const qm::Json&) {
        return std::make_unique<OriginalColorfulFilter>();
    }

    QString title() const override { return QStringLiteral("原图"); }
    void setParams(const std::vector<DitherParams>&) override {}
    std::vector<DitherParams> getAlgParams() const override { return {}; }
    qm::Json toJson() const override { return qm::Json::object(); }
    // The very matrix given.
    ImageAfterDither filter(const cv::Mat& oriMat) const override {
        return ImageAfterDither(oriMat);
    }

protected:
    QString logTitle() const override { return QStringLiteral("原图"); }
};

class ColorVignetteFilter : public DitherAlgImpl<ColorVignetteFilter, ColorfulBaseFilter> {
public:
    static constexpr const char* kKey = "ColorVignetteFilter";
    ColorVignetteFilter(double centerX = 0.5, double centerY = 0.5, double start = 0.15,
                        double radius = 0.75, int colorR = 255, int colorG = 255, int colorB = 255);
    static std::unique_ptr<DitherAlg> fromJson(const qm::Json& config);

    QString title() const override { return QStringLiteral("晕染"); }
    void setParams(const std::vector<DitherParams>& params) override;
    std::vector<DitherParams> getAlgParams() const override;
    qm::Json toJson() const override;
    ImageAfterDither filter(const cv::Mat& oriMat) const override;

    static double toEffectiveEnd(double radius);
    static double fromEffectiveEnd(double end);
    static double radiusToPercent(double radius);
    static double percentToRadius(double percent);

    double centerX() const { return centerX_; }
    double centerY() const { return centerY_; }
    double start() const { return start_; }
    double end() const { return end_; }
    std::array<int, 3> colorRgb() const { return {colorR_, colorG_, colorB_}; }

private:
    void configure(double centerX, double centerY, double start, double effectiveEnd, int r, int g,
                   int b);

    double centerX_ = 0.5;
    double centerY_ = 0.5;
    double start_ = 0.15;
    double end_ = 0.75;
    int colorR_ = 255;
    int colorG_ = 255;
    int colorB_ = 255;
};

}  // namespace rj::dithers
