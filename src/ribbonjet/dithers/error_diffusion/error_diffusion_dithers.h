#pragma once
// The plain threshold and the classic error-diffusion dithers. All take a one-channel grey
// matrix sized in dots and return 0 (black) and 255 (white).
//
// Threshold conventions differ on purpose: StandardDither makes a pixel white only when it is
// above the threshold, the error-diffusion engine already when it is at least the threshold.

#include <span>

#include "ribbonjet/dithers/error_diffusion/error_diffusion.h"
#include "ribbonjet/dithers/error_diffusion/field_table_dither.h"

namespace rj::dithers {

// The one "threshold" descriptor of the threshold and error-diffusion algorithms.
DitherParams thresholdParams(int current);

class StandardDither : public FieldTableDither<StandardDither> {
public:
    static constexpr const char* kKey = "StandardDither";
    static std::span<const params::Field<StandardDither>> fields();
    explicit StandardDither(int threshold = 128) : threshold(threshold) {}

    QString title() const override;
    ImageAfterDither filter(const cv::Mat& oriMat) const override;
    ImageAfterDither filterInPlace(cv::Mat&& mat) const override;

    int threshold = 128;
};

// The stored setting is the title, the threshold and the engine's configuration.
class BaseErrorDiffusionDither : public FieldTableDither<BaseErrorDiffusionDither> {
public:
    static constexpr const char* kKey = "BaseErrorDiffusionDither";
    static constexpr bool kStoresTitle = true;
    static std::span<const params::Field<BaseErrorDiffusionDither>> fields();
    BaseErrorDiffusionDither(IErrorDiffusion diffusion, QString title, int threshold = 128)
        : iErrorDiffusion_(std::move(diffusion)), threshold(threshold), title_(std::move(title)) {}

    // The built-in kernels.
    static IErrorDiffusion atkinsonKernel();
    static IErrorDiffusion burksKernel();
    static IErrorDiffusion floydSteinbergKernel();
    static IErrorDiffusion jarvisJudiceNinkeKernel();
    static IErrorDiffusion sierra2dKernel();
    static IErrorDiffusion sierra3dKernel();
    static IErrorDiffusion sierraLiteKernel();
    static IErrorDiffusion stuckiKernel();

    QString title() const override { return title_; }
    qm::Json toJson() const override;
    ImageAfterDither filter(const cv::Mat& oriMat) const override;
    ImageAfterDither filterInPlace(cv::Mat&& mat) const override;

    const IErrorDiffusion& iErrorDiffusion() const { return iErrorDiffusion_; }

protected:
    // Replaces title, threshold and the whole engine configuration by the stored ones. Used on
    // a new algorithm, which a failed read leaves unused.
    void readConfig(const qm::Json& config);

private:
    IErrorDiffusion iErrorDiffusion_;

public:
    int threshold = 128;

private:
    QString title_;
};

#define RJ_ERROR_DIFFUSION_DITHER(Class, Kernel, Title)                                       \
    class Class : public DitherAlgImpl<Class, BaseErrorDiffusionDither> {                     \
    public:                                                                                   \
        static constexpr const char* kKey = #Class;                                           \
        Class() : DitherAlgImpl(BaseErrorDiffusionDither::Kernel(), QStringLiteral(Title)) {} \
        static std::unique_ptr<DitherAlg> fromJson(const qm::Json& config) {                  \
            auto alg = std::make_unique<Class>();                                             \
            alg->readConfig(config);                                                          \
            return alg;                                                                       \
        }                                                                                     \
    };

RJ_ERROR_DIFFUSION_DITHER(AtkinsonDither, atkinsonKernel, "Atkinson")
RJ_ERROR_DIFFUSION_DITHER(BurksDither, burksKernel, "Burks")
RJ_ERROR_DIFFUSION_DITHER(FloydSteinbergDither, floydSteinbergKernel, "FLoyd-Steinberg")
RJ_ERROR_DIFFUSION_DITHER(JarvisJudiceNinkeDither, jarvisJudiceNinkeKernel, "JarvisJudiceNinke")
RJ_ERROR_DIFFUSION_DITHER(Sierra2dDither, sierra2dKernel, "Sierra2D")
RJ_ERROR_DIFFUSION_DITHER(Sierra3dDither, sierra3dKernel, "Sierra3D")
RJ_ERROR_DIFFUSION_DITHER(SierraLiteDither, sierraLiteKernel, "SierraLite")
RJ_ERROR_DIFFUSION_DITHER(StuckiDither, stuckiKernel, "Stucki")

#undef RJ_ERROR_DIFFUSION_DITHER

}  // namespace rj::dithers
