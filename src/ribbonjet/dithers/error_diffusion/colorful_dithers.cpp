/*
 * Recolours images by error diffusion against a fixed palette, and blends a soft coloured vignette
 * over them. IColorErrorDiffusion is the engine: it replaces each pixel with the nearest palette
 * colour and pushes the difference onto neighbours in the same buffer.
 * ColorBaseErrorDiffusionDither wraps it with a title, a palette and a remembered base kernel,
 * from which applyPalette rebuilds the engine when the palette changes. The vignette filter does
 * not use the engine and shares only ensureColorMat. Settings travel as JSON, and readers check or
 * clamp them before use.
 */
#include "ribbonjet/dithers/error_diffusion/colorful_dithers.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <opencv2/imgproc.hpp>

#include "ribbonjet/dithers/codec/cv_image_utils.h"
#include "ribbonjet/dithers/dither_error.h"
#include "ribbonjet/dithers/error_diffusion/error_diffusion.h"
#include "ribbonjet/dithers/param_helpers.h"
#include "ribbonjet/dithers/worker.h"

namespace rj::dithers {

namespace {

// Weights for the current row, then the row below. They add up to 16, which matches the shift by 4
// that fromDitherConfig sets.
const std::vector<std::vector<int>>& fsKernel() {
    static const std::vector<std::vector<int>> k{{0, 0, 7}, {3, 5, 1}};
    return k;
}

// Enforces what diffuseInPlace relies on when it flattens the palette: at least one colour, and
// exactly the same number of values in each, so copying that many from a colour stays within it.
void checkPalette(const Palette& palette, int channels) {
    if (palette.empty()) throw DitherError("palette must not be empty");
    if (palette.size() > std::size_t(IColorErrorDiffusion::kMaxColors)) {
        throw DitherError("a palette holds at most 256 colours");
    }
    cfg::intInRange(channels, "paletteChannels", 1, IColorErrorDiffusion::kMaxChannels);
    for (const auto& c : palette) {
        if (int(c.size()) != channels) {
            throw DitherError("palette colors must share the same channel size");
        }
        for (int v : c) cfg::intInRange(v, "palette", 0, 255);
    }
}

// Limits the size and range of what is read, but accepts an empty palette or rows of unequal
// length. Callers must still run checkPalette, as IColorErrorDiffusion::fromJson does.
Palette readPalette(const qm::Json& j, const char* key) {
    Palette p;
    const auto rows = cfg::requireIntRows(j, key);
    if (rows.size() > std::size_t(IColorErrorDiffusion::kMaxColors)) {
        throw DitherError("a palette holds at most 256 colours");
    }
    for (const auto& row : rows) {
        if (row.size() > std::size_t(IColorErrorDiffusion::kMaxChannels)) {
            throw DitherError("a palette colour holds at most 4 values");
        }
        std::vector<int> c;
        for (auto v : row) c.push_back(cfg::intInRange(v, key, 0, 255));
        p.push_back(std::move(c));
    }
    return p;
}

qm::Json paletteJson(const Palette& p) {
    qm::Json a = qm::Json::array();
    for (const auto& c : p) a.push_back(c);
    return a;
}

// Turns a parameter value into one of the four retro palette slots: 7 becomes 3 and -2 becomes 0.
int clampIndex(double v) {
    return std::clamp(cfg::roundToInt(v), 0, 3);
}

}  // namespace

// ColorfulBaseFilter

ImageAfterDither ColorfulBaseFilter::ditherImageMat(const cv::Mat& mat, QSizeF sizeMm,
                                                    double dotsPerMM) const {
    // The resize is passed as a callable, not as a finished image, so it runs inside timedFilter.
    // The lambda captures by reference, so it must not be kept beyond this call.
    return timedFilter([&] {
        return CvImageUtils::resizeToFitPaper(mat, dotsPerMM, sizeMm.width(), sizeMm.height());
    });
}

// Brings an image to 8-bit colour where it can. The result may be the input itself, sharing its
// pixels, so a caller that wants to write must clone first. Empty images and those with two or
// more than four channels come back unchanged.
cv::Mat ColorfulBaseFilter::ensureColorMat(const cv::Mat& mat) {
    if (mat.empty()) return mat;
    cv::Mat out;
    const int channels = mat.channels();
    if (channels == 1) {
        cv::Mat grey = mat;
        if (mat.depth() != CV_8U) mat.convertTo(grey, CV_8U);
        cv::cvtColor(grey, out, cv::COLOR_GRAY2BGR);
        return out;
    }
    if (channels != 3 && channels != 4) return mat;
    if (mat.depth() == CV_8U) return mat;
    // Maps the 16-bit range onto 8 bits: 32768 becomes 128, and 65535 gives 255.996, which OpenCV
    // rounds and saturates to 255. Other depths are converted without scaling.
    const double scale = mat.depth() == CV_16U ? 1.0 / 256 : 1.0;
    mat.convertTo(out, CV_MAKETYPE(CV_8U, channels), scale);
    return out;
}

// IColorErrorDiffusion

void IColorErrorDiffusion::diffuseInPlace(cv::Mat& mat) const {
    // Works in scan order, left to right and top to bottom, and overwrites the given pixels.
    // Pixels are addressed as bytes from here on, so any other depth has to stop at this point.
    CV_Assert(mat.depth() == CV_8U);
    const int channels = mat.channels();
    if (channels < paletteChannels_) {
        throw DitherError("image channels must be >= palette channels");
    }
    const int width = mat.cols;
    const int height = mat.rows;
    // Only the first pc channels are matched, replaced and given error. With a three-value palette
    // on a four-channel image, the fourth byte of each pixel is left as it was.
    const int pc = paletteChannels_;
    // The palette and the kernel's non-zero weights laid out flat, in their own order, so the
    // per-pixel search and spread read contiguous memory.
    std::vector<int> colours;
    colours.reserve(palette_.size() * std::size_t(pc));
    for (const auto& c : palette_) colours.insert(colours.end(), c.begin(), c.begin() + pc);
    const std::size_t colourCount = palette_.size();
    struct Share {
        int dy;
        int dx;
        long weight;
    };
    // Kernel column j becomes a horizontal step of j minus the starting offset. With offset 1, the
    // 7 in {0, 0, 7} goes one pixel right, and {3, 5, 1} goes below left, below and below right.
    // Rows are added from the top down, so dy never decreases along the list; the early exit in
    // the spread loop needs that order.
    std::vector<Share> shares;
    for (int i = 0; i < matrixHeight_ && i < int(matrix_.size()); ++i) {
        const auto& weights = matrix_[std::size_t(i)];
        for (int j = 0; j < int(weights.size()); ++j) {
            if (weights[std::size_t(j)] != 0)
                shares.push_back({i, j - startingOffset_, weights[std::size_t(j)]});
        }
    }
    std::array<int, kMaxChannels> err{};
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = mat.ptr<std::uint8_t>(y);
        for (int x = 0; x < width; ++x) {
            std::uint8_t* px = row + std::size_t(x) * channels;
            // The first colour at the least distance, chosen without branches.
            long best = 1L << 30;
            // The starting distance of 1 << 30 is beyond any real one, as four channels give at
            // most 4 * 255 * 255 = 260100. The first colour therefore always replaces it.
            std::size_t bestIndex = 0;
            const int* colour = colours.data();
            for (std::size_t i = 0; i < colourCount; ++i, colour += pc) {
                long sum = 0;
                for (int k = 0; k < pc; ++k) {
                    const long d = long(px[k]) - colour[k];
                    sum += d * d;
                }
                // Strictly less, so the earlier colour wins a tie and palette order affects the
                // output. Grey (85, 85, 85) is equally far from all four colours of the second
                // retro palette, and black, listed first, is taken.
                const bool nearer = sum < best;
                best = nearer ? sum : best;
                bestIndex = nearer ? i : bestIndex;
            }
            const int* chosen = colours.data() + bestIndex * std::size_t(pc);
            for (int k = 0; k < pc; ++k) {
                // The error must be taken before the pixel is overwritten on the next line. It is
                // signed, from -255 to 255.
                err[std::size_t(k)] = int(px[k]) - chosen[k];
                px[k] = std::uint8_t(chosen[k]);
            }
            for (const Share& s : shares) {
                const int ty = y + s.dy;
                // Shares are ordered by dy, so once one falls below the image all later ones do
                // too. A share off the left or right edge is merely skipped, since the next may
                // still land inside. Error aimed outside the image is dropped, not redistributed.
                if (ty >= height) break;
                const int tx = x + s.dx;
                if (tx < 0 || tx >= width) continue;
                std::uint8_t* t = mat.ptr<std::uint8_t>(ty) + std::size_t(tx) * channels;
                for (int k = 0; k < pc; ++k) {
                    // The target byte already holds error from earlier pixels and is read again
                    // when the scan reaches it, so error builds up in the image itself. Clamping
                    // to 0..255 discards whatever goes past black or full intensity.
                    const long product = s.weight * err[std::size_t(k)];
                    // In this mode divisor_ is a bit count, so 4 means division by 16; in the
                    // other it is the divisor itself. The shift rounds down, also for negatives:
                    // error 100 with weight 7 adds 700 >> 4 = 43, while error -55 gives -385 >> 4
                    // = -25, not -24.
                    if (useShifting_) {
                        // Whole numbers throughout.
                        t[k] = std::uint8_t(std::clamp(t[k] + (product >> divisor_), 0L, 255L));
                    } else {
                        // The fraction is kept until after the addition, then cut off by the cast:
                        // 100 plus -385 / 16 is 75.9375 and is stored as 75.
                        const double v = t[k] + double(product) / divisor_;
                        t[k] = std::uint8_t(std::clamp(v, 0.0, 255.0));
                    }
                }
            }
        }
    }
}

QByteArray IColorErrorDiffusion::diffuseImage(const QByteArray& bytes, int width, int height,
                                              int channels) const {
    if (channels < paletteChannels_) {
        throw DitherError("image channels must be >= palette channels");
    }
    // The product is formed in 64 bits because plausible sizes overflow int: 50000 by 50000 is
    // already 2.5 billion. The size must match exactly, as the Mat below trusts these dimensions
    // and assumes rows without padding.
    if (width < 0 || height < 0 || channels < 1 || channels > kMaxChannels ||
        qint64(width) * height * channels != bytes.size()) {
        throw DitherError("the pixel buffer does not match its size");
    }
    // QByteArray shares its data until written. The non-const data() call below detaches it, so
    // the caller's bytes stay unchanged.
    QByteArray out = bytes;
    if (out.isEmpty()) return out;
    // This header borrows the memory of out and owns nothing, so the diffusion writes straight
    // into the result.
    cv::Mat m(height, width, CV_MAKETYPE(CV_8U, channels), out.data());
    diffuseInPlace(m);
    return out;
}

IColorErrorDiffusion IColorErrorDiffusion::fromDitherConfig(std::vector<std::vector<int>> matrix,
                                                            Palette palette, bool preserveAlpha) {
    // Both checks must come first, since matrix[0] and palette[0] are read below.
    if (matrix.empty()) throw DitherError("matrix must not be empty");
    if (palette.empty()) throw DitherError("palette must not be empty");
    IColorErrorDiffusion d;
    d.matrixHeight_ = int(matrix.size());
    d.matrixWidth_ = int(matrix[0].size());
    // A shift count, not a divisor: kernels passed here are scaled by 1/16, so their weights
    // should add up to 16 to hand on the whole error.
    d.divisor_ = 4;
    d.useShifting_ = true;
    d.paletteChannels_ = int(palette[0].size());
    checkPalette(palette, d.paletteChannels_);
    const auto& row0 = matrix[0];
    const auto first = std::find_if(row0.begin(), row0.end(), [](int w) { return w != 0; });
    // Puts the first non-zero weight of the top row one pixel to the right of the current one. For
    // {0, 0, 7} the index is 2 and the offset 1, so dx is 1; a weight in column 0 gives offset -1
    // and again dx 1. A top row of zeros falls back to 1.
    d.startingOffset_ = first == row0.end() ? 1 : int(first - row0.begin()) - 1;
    // The kernel is checked while matrix is still intact; it is moved from on the next statement.
    IErrorDiffusion::checkKernel(matrix, d.matrixHeight_, d.matrixWidth_, d.startingOffset_,
                                 d.divisor_, d.useShifting_);
    d.matrix_ = std::move(matrix);
    d.palette_ = std::move(palette);
    d.preserveAlpha_ = preserveAlpha;
    return d;
}

IColorErrorDiffusion IColorErrorDiffusion::fromJson(const qm::Json& j) {
    using cfg::intInRange;
    IColorErrorDiffusion d;
    d.matrix_ = IErrorDiffusion::readMatrix(j);
    d.divisor_ =
        intInRange(cfg::requireInt(j, "divisor"), "divisor", 0, IErrorDiffusion::kMaxDivisor);
    d.matrixHeight_ = intInRange(cfg::requireInt(j, "matrixHeight"), "matrixHeight", 1,
                                 IErrorDiffusion::kMaxRows);
    d.matrixWidth_ = intInRange(cfg::requireInt(j, "matrixWidth"), "matrixWidth", 1,
                                IErrorDiffusion::kMaxColumns);
    // The lower bound is -1 because fromDitherConfig produces that offset for a kernel whose first
    // weight is in column 0.
    d.startingOffset_ = intInRange(cfg::requireInt(j, "startingOffset"), "startingOffset", -1,
                                   IErrorDiffusion::kMaxColumns);
    d.useShifting_ = cfg::requireBool(j, "useShifting");
    d.palette_ = readPalette(j, "palette");
    // Has to precede the channel default, which reads the first colour. Without a paletteChannels
    // entry, that colour's length sets the count, and checkPalette then holds the others to it.
    if (d.palette_.empty()) throw DitherError("palette must not be empty");
    const auto channels = cfg::optInt(j, "paletteChannels");
    d.paletteChannels_ = channels ? intInRange(*channels, "paletteChannels", 1, kMaxChannels)
                                  : int(d.palette_[0].size());
    d.preserveAlpha_ = cfg::optBool(j, "preserveAlpha").value_or(true);
    if (d.matrix_.empty()) throw DitherError("matrix must not be empty");
    IErrorDiffusion::checkKernel(d.matrix_, d.matrixHeight_, d.matrixWidth_, d.startingOffset_,
                                 d.divisor_, d.useShifting_);
    checkPalette(d.palette_, d.paletteChannels_);
    return d;
}

// Writes the keys fromJson reads. diffuseImageAsync rebuilds the engine from this object, so a new
// setting that affects the output must be added to both methods.
qm::Json IColorErrorDiffusion::toJson() const {
    qm::Json j = qm::Json::object();
    j["matrix"] = paletteJson(matrix_);
    j["divisor"] = divisor_;
    j["matrixHeight"] = matrixHeight_;
    j["matrixWidth"] = matrixWidth_;
    j["startingOffset"] = startingOffset_;
    j["useShifting"] = useShifting_;
    j["palette"] = paletteJson(palette_);
    j["paletteChannels"] = paletteChannels_;
    j["preserveAlpha"] = preserveAlpha_;
    return j;
}

QCoro::Task<QByteArray> IColorErrorDiffusion::diffuseImageAsync(QByteArray bytes, int width,
                                                                int height, int channels) const {
    // Everything is captured by value, with the settings as JSON, so the worker never touches this
    // object, which may change or be destroyed while the coroutine is suspended. The worker builds
    // its own engine.
    auto work = [config = toJson(), bytes, width, height, channels] {
        return fromJson(config).diffuseImage(bytes, width, height, channels);
    };
    auto task = runOnWorker(std::move(work));
    co_return co_await std::move(task);
}

// ColorBaseErrorDiffusionDither

const Palette& ColorBaseErrorDiffusionDither::defaultPalette() {
    // Black and white come first, then the other six combinations of 0 and 255 over three
    // channels.
    static const Palette p{{0, 0, 0},   {255, 255, 255}, {255, 0, 0},   {0, 255, 0},
                           {0, 0, 255}, {255, 255, 0},   {255, 0, 255}, {0, 255, 255}};
    return p;
}

ColorBaseErrorDiffusionDither ColorBaseErrorDiffusionDither::custom(const Palette& palette,
                                                                    const QString& title) {
    ColorBaseErrorDiffusionDither d;
    d.configure(fsKernel(), palette, false, true, title);
    return d;
}

ColorBaseErrorDiffusionDither ColorBaseErrorDiffusionDither::floydSteinberg() {
    ColorBaseErrorDiffusionDither d;
    d.configure(fsKernel(), defaultPalette(), true, true, QStringLiteral("Color Floyd-Steinberg"));
    return d;
}

void ColorBaseErrorDiffusionDither::configure(const std::vector<std::vector<int>>& matrix,
                                              const Palette& palette, bool preserveAlpha,
                                              bool reset, const QString& title) {
    // The engine is built before any member changes. If the matrix or palette is rejected, the
    // exception leaves the previous configuration in place.
    IColorErrorDiffusion d = IColorErrorDiffusion::fromDitherConfig(matrix, palette, preserveAlpha);
    title_ = title;
    // The kernel is remembered on the first call or on a reset. applyPalette passes false, so a
    // palette change reuses the base kernel without replacing it.
    if (reset || !baseConfigured_) {
        baseMatrix_ = matrix;
        baseDivisor_ = 4;
        baseUseShifting_ = true;
        baseConfigured_ = true;
    }
    palette_ = palette;
    diffusion_ = std::move(d);
    preserveAlpha_ = preserveAlpha;
}

// Swaps palette and title while rebuilding the engine from the base kernel, so a kernel loaded by
// readConfig is replaced as well. Without an earlier configure there is no kernel to use, and the
// call does nothing.
void ColorBaseErrorDiffusionDither::applyPalette(const Palette& palette, const QString& title) {
    if (!baseConfigured_) return;
    configure(baseMatrix_, palette, false, false, title);
}

// Parses everything into locals and assigns only at the end, so a bad config throws without
// leaving the object half updated. The base kernel is not touched.
void ColorBaseErrorDiffusionDither::readConfig(const qm::Json& config) {
    QString title = cfg::requireString(config, "title");
    const bool preserve = cfg::optBool(config, "preserveAlpha").value_or(true);
    const bool hasPalette = !qm::json::at(config, "palette").is_null();
    Palette palette = hasPalette ? readPalette(config, "palette") : defaultPalette();
    qm::Json diffusion = cfg::requireObject(config, "_diffusion");
    // The outer palette, or the default when it is absent or null, overrides the one stored inside
    // _diffusion. This keeps palette_ and the engine's palette the same. A paletteChannels value
    // in that object still has to fit it, or fromJson throws.
    diffusion["palette"] = paletteJson(palette);
    IColorErrorDiffusion engine = IColorErrorDiffusion::fromJson(diffusion);
    title_ = std::move(title);
    preserveAlpha_ = preserve;
    palette_ = std::move(palette);
    diffusion_ = std::move(engine);
}

qm::Json ColorBaseErrorDiffusionDither::toJson() const {
    qm::Json j = qm::Json::object();
    j["title"] = qm::json::toStd(title_);
    j["palette"] = paletteJson(palette_);
    j["preserveAlpha"] = preserveAlpha_;
    j["_diffusion"] = diffusion_.toJson();
    return j;
}

ImageAfterDither ColorBaseErrorDiffusionDither::filter(const cv::Mat& oriMat) const {
    // Grey or deeper images already come back in a new buffer, so the clone below is paid for only
    // when the input was passed through as it is.
    cv::Mat colour = ensureColorMat(oriMat);
    // The engine works in the pixels: never in the caller's.
    if (colour.data == oriMat.data) colour = colour.clone();
    diffusion_.diffuseInPlace(colour);
    return ImageAfterDither(std::move(colour));
}

// ColorFloydSteinbergDither

ColorFloydSteinbergDither::ColorFloydSteinbergDither() {
    configure(fsKernel(), defaultPalette(), true, true, QStringLiteral("Color Floyd-Steinberg"));
}

std::unique_ptr<DitherAlg> ColorFloydSteinbergDither::fromJson(const qm::Json& config) {
    auto d = std::make_unique<ColorFloydSteinbergDither>();
    d->readConfig(config);
    return d;
}

// RetroGameFilter

const Palette& RetroGameFilter::paletteOf(int index) {
    // The order must match the names in titleOf, and the index is what gets saved, so reordering
    // the entries would change the look of stored filters.
    static const std::array<Palette, 4> palettes{
        Palette{{15, 56, 15}, {48, 98, 48}, {139, 172, 15}, {155, 188, 15}},
        Palette{{0, 0, 0}, {170, 0, 170}, {0, 170, 170}, {170, 170, 170}},
        Palette{
            {0, 0, 0}, {124, 124, 124}, {248, 56, 0}, {0, 120, 248}, {248, 184, 0}, {0, 248, 120}},
        Palette{{0, 0, 0},
                {255, 255, 255},
                {136, 0, 0},
                {170, 255, 238},
                {204, 68, 204},
                {0, 204, 85},
                {0, 0, 170},
                {238, 238, 119}}};
    return palettes[std::size_t(std::clamp(index, 0, 3))];
}

QString RetroGameFilter::titleOf(int index) {
    static const char* names[] = {"Game Boy", "CGA", "NES", "C64"};
    return QStringLiteral("复古像素风 (%1)").arg(QLatin1String(names[std::clamp(index, 0, 3)]));
}

RetroGameFilter::RetroGameFilter(int paletteIndex) : paletteIndex_(std::clamp(paletteIndex, 0, 3)) {
    configure(fsKernel(), paletteOf(paletteIndex_), false, true, titleOf(paletteIndex_));
}

// The saved index decides the result. readConfig still requires a valid title and _diffusion, but
// applyPalette then replaces title, palette and engine with those of the index. A missing index
// means 0.
std::unique_ptr<DitherAlg> RetroGameFilter::fromJson(const qm::Json& config) {
    const auto index = cfg::optNumber(config, "paletteIndex");
    auto f = std::make_unique<RetroGameFilter>(index ? clampIndex(*index) : 0);
    f->readConfig(config);
    f->applyPalette(paletteOf(f->paletteIndex_), titleOf(f->paletteIndex_));
    return f;
}

void RetroGameFilter::setParams(const std::vector<DitherParams>& ps) {
    for (const auto& p : ps) {
        if (p.key != QLatin1String("retroPaletteIndex")) continue;
        const int index = clampIndex(p.currentValue);
        // An unchanged index skips rebuilding the engine. Entries with other keys are ignored, and
        // with repeated keys the last one stands.
        if (index != paletteIndex_) {
            paletteIndex_ = index;
            applyPalette(paletteOf(index), titleOf(index));
        }
    }
}

std::vector<DitherParams> RetroGameFilter::getAlgParams() const {
    return {params::make(QStringLiteral("调色板"), "retroPaletteIndex", 0, 3, 0, paletteIndex_, 1)};
}

qm::Json RetroGameFilter::toJson() const {
    qm::Json j = ColorBaseErrorDiffusionDither::toJson();
    j["paletteIndex"] = paletteIndex_;
    return j;
}

// ColorVignetteFilter

double ColorVignetteFilter::toEffectiveEnd(double radius) {
    // The radius runs opposite to the stored end distance: a larger radius brings the point of
    // full colour closer to the centre. Radius 0.5 gives end 1.0, and radius 1.5 gives 0.
    return 1.5 - std::clamp(radius, 0.0, 1.5);
}
double ColorVignetteFilter::fromEffectiveEnd(double end) {
    return std::clamp(1.5 - end, 0.0, 1.5);
}
// Maps radius 0..1.5 to 0..100, so 0.75 is 50 percent.
double ColorVignetteFilter::radiusToPercent(double radius) {
    return std::clamp(std::clamp(radius, 0.0, 1.5) / 1.5 * 100, 0.0, 100.0);
}
double ColorVignetteFilter::percentToRadius(double percent) {
    return std::clamp(percent, 0.0, 100.0) / 100 * 1.5;
}

ColorVignetteFilter::ColorVignetteFilter(double centerX, double centerY, double start,
                                         double radius, int colorR, int colorG, int colorB) {
    // The caller gives a radius, whereas configure expects the end distance, so it is flipped
    // here, once.
    configure(centerX, centerY, start, toEffectiveEnd(radius), colorR, colorG, colorB);
}

void ColorVignetteFilter::configure(double centerX, double centerY, double start,
                                    double effectiveEnd, int r, int g, int b) {
    centerX_ = std::clamp(centerX, 0.0, 1.0);
    centerY_ = std::clamp(centerY, 0.0, 1.0);
    start_ = std::clamp(start, 0.0, 1.5);
    // The end is never below the start, so the ramp in filter cannot run backwards. Raising it
    // also alters the radius reported later: start 0.15 with radius 1.5 gives end 0, raised to
    // 0.15, which reads back as radius 1.35, or 90 percent.
    end_ = std::max(std::clamp(effectiveEnd, 0.0, 1.5), start_);
    colorR_ = std::clamp(r, 0, 255);
    colorG_ = std::clamp(g, 0, 255);
    colorB_ = std::clamp(b, 0, 255);
}

std::unique_ptr<DitherAlg> ColorVignetteFilter::fromJson(const qm::Json& c) {
    double radius = cfg::optNumber(c, "end").value_or(0.75);
    // Anything above 1.5 is outside the radius range and is taken as a percentage: 50 becomes
    // 0.75.
    if (radius > 1.5) radius = percentToRadius(radius);
    return std::make_unique<ColorVignetteFilter>(
        cfg::optNumber(c, "centerX").value_or(0.5), cfg::optNumber(c, "centerY").value_or(0.5),
        cfg::optNumber(c, "start").value_or(0.15), radius,
        cfg::roundToInt(cfg::optNumber(c, "colorR").value_or(255)),
        cfg::roundToInt(cfg::optNumber(c, "colorG").value_or(255)),
        cfg::roundToInt(cfg::optNumber(c, "colorB").value_or(255)));
}

void ColorVignetteFilter::setParams(const std::vector<DitherParams>& ps) {
    // Changes are collected in locals and applied by one configure call, so start and end are
    // compared in their final state whatever the order of the list. The local end holds the stored
    // distance, not a radius, and needs no flip when unchanged.
    double cx = centerX_, cy = centerY_, st = start_, end = end_;
    int r = colorR_, g = colorG_, b = colorB_;
    for (const auto& p : ps) {
        const double v = p.currentValue;
        if (!std::isfinite(v)) continue;  // no stored form: the setting stays as it is
        if (p.key == QLatin1String("vignetteCenterX"))
            cx = v;
        else if (p.key == QLatin1String("vignetteCenterY"))
            cy = v;
        else if (p.key == QLatin1String("vignetteStart"))
            st = v;
        else if (p.key == QLatin1String("vignetteEnd"))
            end = toEffectiveEnd(percentToRadius(v));
        else if (p.key == QLatin1String("vignetteColorR"))
            r = cfg::roundToInt(v);
        else if (p.key == QLatin1String("vignetteColorG"))
            g = cfg::roundToInt(v);
        else if (p.key == QLatin1String("vignetteColorB"))
            b = cfg::roundToInt(v);
    }
    configure(cx, cy, st, end, r, g, b);
}

std::vector<DitherParams> ColorVignetteFilter::getAlgParams() const {
    return {params::make(QStringLiteral("结束(半径)"), "vignetteEnd", 0, 100, 50,
                         radiusToPercent(fromEffectiveEnd(end_)), 1)};
}

qm::Json ColorVignetteFilter::toJson() const {
    return qm::Json{{"centerX", qm::json::real(centerX_)},
                    {"centerY", qm::json::real(centerY_)},
                    {"start", qm::json::real(start_)},
                    {"end", qm::json::real(radiusToPercent(fromEffectiveEnd(end_)))},
                    {"colorR", colorR_},
                    {"colorG", colorG_},
                    {"colorB", colorB_}};
}

// Blends each pixel towards the vignette colour by its distance from the centre: none up to
// start_, full from end_ onwards.
ImageAfterDither ColorVignetteFilter::filter(const cv::Mat& oriMat) const {
    const cv::Mat src = ensureColorMat(oriMat);
    const int channels = src.channels();
    if (src.cols == 0 || src.rows == 0 || (channels != 3 && channels != 4)) {
        return ImageAfterDither(src);
    }
    cv::Mat out = src.clone();
    // Positions are scaled so that the first pixel is 0 and the last is 1 on each axis, which
    // makes the vignette an ellipse on images that are not square. A single row or column divides
    // by 1 instead of 0.
    const double nx = src.cols > 1 ? src.cols - 1 : 1;
    const double ny = src.rows > 1 ? src.rows - 1 : 1;
    const double diff = end_ - start_;
    // Zero marks start and end as coinciding. A real inverse cannot be 0, since the difference is
    // at most 1.5; in the marked case the ramp becomes a hard step at start_.
    const double inv = std::abs(diff) >= 1e-12 ? 1.0 / diff : 0.0;
    // Blue first, to match OpenCV's channel order.
    const double colour[3] = {double(colorB_), double(colorG_), double(colorR_)};
    for (int y = 0; y < out.rows; ++y) {
        std::uint8_t* px = out.ptr<std::uint8_t>(y);
        const double dy = y / ny - centerY_;
        for (int x = 0; x < out.cols; ++x, px += channels) {
            const double dx = x / nx - centerX_;
            const double d = std::sqrt(dx * dx + dy * dy);
            double t = inv != 0 ? (d - start_) * inv : (d >= start_ ? 1.0 : 0.0);
            t = std::clamp(t, 0.0, 1.0);
            // Smoothstep: eases in and out, so no visible ring appears at either end of the ramp.
            // With start 0.15 and end 0.75, distance 0.45 gives t = 0.5 and w = 0.5, while 0.3
            // gives t = 0.25 and w of about 0.16.
            const double w = t * t * (3 - 2 * t);
            // Three channels even for four-channel images, so the fourth keeps its value.
            for (int k = 0; k < 3; ++k) {
                const double v = std::round(px[k] * (1 - w) + colour[k] * w);
                px[k] = std::uint8_t(std::clamp(v, 0.0, 255.0));
            }
        }
    }
    return ImageAfterDither(std::move(out));
}

}  // namespace rj::dithers
