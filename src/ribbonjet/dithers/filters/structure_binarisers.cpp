/*
 * Turns grey pictures into black and white dots by several methods: thresholds shifted by the
 * gradient, a locally adaptive threshold on a smoothed picture, thresholds moved by repeatable
 * noise, and sharpening followed by error diffusion. It also holds the parameter tables of these
 * filters and of the two region binarisers. Each filter first gets a grey picture, prepares it
 * into new matrices, and then decides the pixels row by row. The state shared between calls is a
 * mutex-guarded store of smoothed pictures and an atomic run counter, both used by the
 * structure-preserving filter. The two KVR filters differ in their preparation step and share one
 * diffusion routine.
 */
#include "ribbonjet/dithers/filters/structure_binarisers.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <list>
#include <mutex>
#include <opencv2/imgproc.hpp>
#include <string>

#include "ribbonjet/dithers/dither_error.h"
#include "ribbonjet/dithers/filters/bilateral_smoothing.h"
#include "ribbonjet/dithers/filters/filter_support.h"
#include "ribbonjet/dithers/param_helpers.h"

namespace rj::dithers {

using namespace params;

std::span<const Field<GradientDomainDither>> GradientDomainDither::fields() {
    using A = GradientDomainDither;
    // Built on the first call and kept for the life of the program. The returned span merely
    // points into the vector, so a table that was not static would leave the caller with dangling
    // memory; the other tables here follow the same pattern.
    static const std::vector<Field<A>> table{
        intField<A>(QStringLiteral("基础阈值"), "threshold", 1, 255, 128, &A::threshold)
            .storedIn(kThresholdBounds),
        intField<A>(QStringLiteral("梯度强度"), "gradientStrength", 0, 100, 50,
                    &A::gradientStrength),
        intField<A>(QStringLiteral("锐度"), "sharpness", 0, 100, 50, &A::sharpness)};
    return table;
}

std::span<const Field<StructurePreservingDither>> StructurePreservingDither::fields() {
    using A = StructurePreservingDither;
    // The block size range of 3 to 31 includes even numbers, which the adaptive threshold cannot
    // take. setParams raises an even value by one, and filter checks the size again before using
    // it.
    static const std::vector<Field<A>> table{
        intField<A>(QStringLiteral("细节级别"), "detailLevel", 0, 100, 50, &A::detailLevel),
        realField<A>(QStringLiteral("结构权重"), "structureWeight", 0, 1, 0.7, &A::structureWeight),
        intField<A>(QStringLiteral("块大小"), "blockSize", 3, 31, 15, &A::blockSize)
            .storedIn(kBlockSizeBounds)};
    return table;
}

std::span<const Field<BlueNoiseDither>> BlueNoiseDither::fields() {
    using A = BlueNoiseDither;
    // The three values of `pattern` select the sharpening factor in generateBlueNoise.
    static const std::vector<Field<A>> table{
        intField<A>(QStringLiteral("噪声强度"), "noiseStrength", 0, 100, 50, &A::noiseStrength),
        intField<A>(QStringLiteral("对比度"), "contrast", 0, 100, 50, &A::contrast),
        intField<A>(QStringLiteral("模式"), "pattern", 0, 2, 0, &A::pattern)};
    return table;
}

std::span<const Field<RegionAdaptiveDither>> RegionAdaptiveDither::fields() {
    using A = RegionAdaptiveDither;
    static const std::vector<Field<A>> table{
        intField<A>(QStringLiteral("基础阈值"), "threshold", 1, 255, 128, &A::threshold)
            .storedIn(kThresholdBounds),
        intField<A>(QStringLiteral("文本增强"), "textEnhance", 0, 100, 50, &A::textEnhance),
        intField<A>(QStringLiteral("图像增强"), "photoEnhance", 0, 100, 50, &A::photoEnhance),
        intField<A>(QStringLiteral("文本检测"), "textDetection", 0, 100, 50, &A::textDetection)};
    return table;
}

std::span<const Field<DocumentOptimizedDither>> DocumentOptimizedDither::fields() {
    using A = DocumentOptimizedDither;
    // `threshold` governs the picture areas only; text and line pixels are both measured against
    // `textThreshold`.
    static const std::vector<Field<A>> table{
        intField<A>(QStringLiteral("基础阈值"), "threshold", 1, 255, 128, &A::threshold)
            .storedIn(kThresholdBounds),
        intField<A>(QStringLiteral("文字清晰度"), "textClearness", 0, 100, 75, &A::textClearness),
        intField<A>(QStringLiteral("线条强度"), "lineStrength", 0, 100, 80, &A::lineStrength),
        intField<A>(QStringLiteral("图像抖动"), "imageDithering", 0, 100, 60, &A::imageDithering),
        intField<A>(QStringLiteral("检测灵敏度"), "detectionSensitivity", 0, 100, 50,
                    &A::detectionSensitivity),
        intField<A>(QStringLiteral("文字阈值"), "textThreshold", 1, 255, 90, &A::textThreshold)
            .storedIn(kThresholdBounds)};
    return table;
}

// Averages the absolute horizontal and vertical Sobel responses. These reach 1020 in either
// direction on 8-bit input, hence the signed 16-bit matrices; the conversion to absolute values
// then saturates at 255. A purely vertical or horizontal edge therefore yields at most about 128,
// and 255 needs both directions to saturate.
cv::Mat gradientMagnitude(const cv::Mat& grey) {
    cv::Mat gx;
    cv::Mat gy;
    cv::Sobel(grey, gx, CV_16S, 1, 0, 3, 1, 0, cv::BORDER_DEFAULT);
    cv::Sobel(grey, gy, CV_16S, 0, 1, 3, 1, 0, cv::BORDER_DEFAULT);
    cv::Mat ax;
    cv::Mat ay;
    cv::convertScaleAbs(gx, ax);
    cv::convertScaleAbs(gy, ay);
    cv::Mat magnitude;
    cv::addWeighted(ax, 0.5, ay, 0.5, 0, magnitude);
    return magnitude;
}

ImageAfterDither GradientDomainDither::filter(const cv::Mat& oriMat) const {
    cv::Mat grey = filters::greyOf(oriMat);
    if (sharpness > 0) {
        cv::Mat blurred;
        // The zero size lets OpenCV derive the kernel from the sigma of 3. Subtracting the blur
        // sharpens: at sharpness 50 the result is 1.75 * grey - 0.75 * blurred, which leaves flat
        // areas as they are.
        cv::GaussianBlur(grey, blurred, cv::Size(0, 0), 3, 0, cv::BORDER_DEFAULT);
        const double a = sharpness / 100.0 * 1.5;
        cv::Mat sharp;
        cv::addWeighted(grey, 1 + a, blurred, -a, 0, sharp);
        // Only the header is replaced. The picture from greyOf may be the caller's own matrix, so
        // the sharpened pixels must not be written into it.
        grey = sharp;
    }
    const cv::Mat magnitude = gradientMagnitude(grey);
    cv::Mat out(grey.rows, grey.cols, CV_8UC1);
    for (int y = 0; y < grey.rows; ++y) {
        const std::uint8_t* g = grey.ptr<std::uint8_t>(y);
        const std::uint8_t* m = magnitude.ptr<std::uint8_t>(y);
        std::uint8_t* o = out.ptr<std::uint8_t>(y);
        for (int x = 0; x < grey.cols; ++x) {
            // The shift is at most 50, at full gradient and full strength. At strength 50 and
            // gradient 128 it is about 12.5, so with threshold 128 a grey of 135 is compared with
            // about 140.5 and prints black, while in a flat area it prints white.
            const double h = m[x] / 255.0 * gradientStrength / 100.0 * 50;
            const double local = g[x] >= 128 ? threshold + h : threshold - h;
            o[x] = g[x] >= local ? 255 : 0;
        }
    }
    return ImageAfterDither(std::move(out));
}

namespace {

bool samePixels(const cv::Mat& a, const cv::Mat& b) {
    if (a.size() != b.size() || a.type() != b.type()) return false;
    // Rows are compared one by one because a matrix may have padding after each row, whose bytes
    // say nothing about the picture.
    const std::size_t rowBytes = std::size_t(a.cols) * a.elemSize();
    for (int y = 0; y < a.rows; ++y) {
        if (std::memcmp(a.ptr(y), b.ptr(y), rowBytes) != 0) return false;
    }
    return true;
}

// The smoothed picture depends on the grey picture and the detail level alone, and its
// edge-preserving smoothing is nearly all of the filter's time: moving the other two sliders
// reuses it. The most recent pictures are kept up to a total size, each compared byte for byte
// (a caller may refill the same buffer with another picture).
class SmoothedPictures {
public:
    static SmoothedPictures& instance() {
        static SmoothedPictures cache;
        return cache;
    }

    // Returns an empty matrix when nothing matches. A hit shares its pixels with the stored entry,
    // so the caller must not write to it.
    cv::Mat find(const cv::Mat& grey, int detailLevel) {
        const std::lock_guard<std::mutex> hold(lock_);
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->detailLevel == detailLevel && samePixels(it->grey, grey)) {
                // Moving the hit to the front keeps the list in order of use, which eviction from
                // the back relies on. Splicing relinks the node without copying a matrix.
                entries_.splice(entries_.begin(), entries_, it);
                return entries_.front().smoothed;
            }
        }
        return {};
    }

    void keep(const cv::Mat& grey, int detailLevel, const cv::Mat& smoothed) {
        // The grey picture is cloned because the caller may refill its buffer, which would change
        // the key behind the store's back. The smoothed one is only shared. Cloning before taking
        // the lock keeps other threads from waiting for the copy.
        Entry entry{grey.clone(), detailLevel, smoothed};
        const std::size_t bytes = entry.bytes();
        // An entry over the limit is never stored. This also guarantees that the eviction loop
        // below stops before it reaches the entry just added.
        if (bytes > kMaxBytes) return;
        const std::lock_guard<std::mutex> hold(lock_);
        entries_.push_front(std::move(entry));
        total_ += bytes;
        while (total_ > kMaxBytes) {
            // The size must be subtracted before the entry is removed, and it must equal what was
            // added, or the total would drift. That holds because stored matrices are never
            // resized.
            total_ -= entries_.back().bytes();
            entries_.pop_back();
        }
    }

    void clear() {
        const std::lock_guard<std::mutex> hold(lock_);
        entries_.clear();
        total_ = 0;
    }

    std::size_t size() {
        const std::lock_guard<std::mutex> hold(lock_);
        return entries_.size();
    }

private:
    // A few pictures of a 4 x 6 in label at 12 dots/mm.
    static constexpr std::size_t kMaxBytes = 24u << 20;

    struct Entry {
        cv::Mat grey;
        int detailLevel;
        cv::Mat smoothed;
        // Counts both matrices, so an 8-bit picture of 1000 x 1000 dots costs 2,000,000 bytes and
        // about a dozen of them fit.
        std::size_t bytes() const {
            return grey.total() * grey.elemSize() + smoothed.total() * smoothed.elemSize();
        }
    };
    std::mutex lock_;
    std::list<Entry> entries_;  // most recently used first
    std::size_t total_ = 0;
};

// Counts real smoothing runs, not lookups answered from the store. Relaxed ordering is enough
// because no other data is published through it.
std::atomic<std::uint64_t> structureSmoothingRuns{0};

}  // namespace

std::uint64_t StructurePreservingDither::smoothingsDone() {
    return structureSmoothingRuns.load(std::memory_order_relaxed);
}

void StructurePreservingDither::forgetSmoothedPictures() {
    SmoothedPictures::instance().clear();
}

std::size_t StructurePreservingDither::keptSmoothedPictures() {
    return SmoothedPictures::instance().size();
}

// Looks in the store first and otherwise computes and stores the result. The lock is not held
// during the smoothing, so other threads can go on; two that miss on the same picture at once will
// both compute it.
cv::Mat StructurePreservingDither::smoothed(const cv::Mat& grey, int detailLevel) {
    SmoothedPictures& kept = SmoothedPictures::instance();
    if (cv::Mat hit = kept.find(grey, detailLevel); !hit.empty()) return hit;
    structureSmoothingRuns.fetch_add(1, std::memory_order_relaxed);
    const cv::Mat e = bilateralSmoothing(grey, 100 - detailLevel, 15);
    cv::Mat f;
    cv::GaussianBlur(e, f, cv::Size(0, 0), 3);
    // The amount of sharpening after the smoothing, from 0 to 1.5. Detail level 50 gives 0.75, so
    // the result is 1.75 * e - 0.75 * f.
    const double g = detailLevel / 100.0 * 1.5;
    cv::Mat base;
    cv::addWeighted(e, 1 + g, f, -g, 0, base);
    // The store and the caller now share the pixels of `base`, so nothing may modify it after this
    // point.
    kept.keep(grey, detailLevel, base);
    return base;
}

ImageAfterDither StructurePreservingDither::filter(const cv::Mat& oriMat) const {
    // Checked before any other work, so a bad size does not cost a smoothing run first.
    filters::requireOdd(blockSize, 3, 4095, "the block size");
    const cv::Mat grey = filters::greyOf(oriMat);
    const cv::Mat magnitude = gradientMagnitude(grey);
    // Never the caller's pixels: a grey picture arrives as the very matrix. A kept smoothed
    // picture is shared with later runs and only read.
    const cv::Mat base = detailLevel > 0 ? smoothed(grey, detailLevel) : grey;
    cv::Mat t;
    // The last argument is subtracted from the local mean: 8 at detail level 0, 5.5 at 50 and 3 at
    // 100. A smaller offset lets fainter dark detail print.
    cv::adaptiveThreshold(base, t, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY,
                          blockSize, 8 - detailLevel / 20.0);
    cv::Mat out(grey.rows, grey.cols, CV_8UC1);
    // Runs on across rows instead of restarting, so the ripple is shifted from one row to the next
    // unless the width is a multiple of 17.
    std::int64_t i = 0;
    for (int y = 0; y < grey.rows; ++y) {
        const std::uint8_t* mg = magnitude.ptr<std::uint8_t>(y);
        const std::uint8_t* tv = t.ptr<std::uint8_t>(y);
        std::uint8_t* o = out.ptr<std::uint8_t>(y);
        for (int x = 0; x < grey.cols; ++x, ++i) {
            // With a weight of 0.7, a gradient of 110 or more passes the 0.3 limit and keeps the
            // plain threshold result. At weights up to 0.3 no pixel can pass, so the ripple
            // applies everywhere.
            const double m = mg[x] / 255.0 * structureWeight;
            if (m > 0.3) {
                o[x] = tv[x];
                continue;
            }
            // A small fixed ripple keeps flat areas from printing as solid blocks.
            const int r = cfg::truncToInt(double(i % 17 - 8) * (1 - m) * 0.5);
            // Without gradient the ripple runs from -4 to 4. At +4 a black pixel becomes 4 and a
            // white one stays 255; at -4 they become 0 and 251. The clamp prevents a wrap from
            // black to white.
            o[x] = std::uint8_t(std::clamp<long long>(tv[x] + static_cast<long long>(r), 0, 255));
        }
    }
    return ImageAfterDither(std::move(out));
}

namespace {
// A small generator with fully fixed integer arithmetic. The same seed gives the same sequence on
// every platform, which the standard library's distributions do not promise. Overflow of the
// unsigned state is well defined and intended.
class SplitMix64 {
public:
    explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    double nextReal() { return double(next() >> 11) * 0x1.0p-53; }

private:
    std::uint64_t state_;
};
}  // namespace

// Starts from uniform noise and in three passes pushes each value away from the mean of its eight
// neighbours, which weakens coarse clumps and leaves mostly fine variation. Fields less than three
// wide or high have no inner points and keep the raw noise.
NoiseField BlueNoiseDither::generateBlueNoise(int width, int height, int pattern) {
    // Must come before the conversion to an unsigned size, where -1 would turn into an enormous
    // count.
    if (width < 0 || height < 0) throw DitherError("the noise field cannot have a negative size");
    NoiseField field{width, height, {}};
    field.values.resize(std::size_t(width) * std::size_t(height));
    // The fixed seed makes the field depend only on size and pattern, so printing the same picture
    // twice gives the same dots.
    SplitMix64 random(42);
    for (double& v : field.values) v = random.nextReal();
    // An unknown pattern gets 0, which leaves the noise unchanged by the passes.
    const double k = pattern == 0 ? 0.5 : pattern == 1 ? 0.3 : pattern == 2 ? 0.7 : 0.0;
    const std::size_t w = std::size_t(width);
    std::vector<double> next;
    for (int pass = 0; pass < 3; ++pass) {
        // Each pass reads the old field and writes to the copy, so the result does not depend on
        // the scan order. The copy also carries over the border values, which the loops skip.
        next = field.values;
        for (int y = 1; y < height - 1; ++y) {
            for (int x = 1; x < width - 1; ++x) {
                const double* up = &field.values[std::size_t(y - 1) * w + std::size_t(x)];
                const double* mid = &field.values[std::size_t(y) * w + std::size_t(x)];
                const double* down = &field.values[std::size_t(y + 1) * w + std::size_t(x)];
                const double sum =
                    up[-1] + up[0] + up[1] + mid[-1] + mid[1] + down[-1] + down[0] + down[1];
                const double mean = sum / 8;
                // For example, a value of 0.6 among neighbours averaging 0.5 becomes 0.65 with a
                // factor of 0.5.
                next[std::size_t(y) * w + std::size_t(x)] =
                    std::clamp(mid[0] + (mid[0] - mean) * k, 0.0, 1.0);
            }
        }
        field.values.swap(next);
    }
    return field;
}

ImageAfterDither BlueNoiseDither::filter(const cv::Mat& oriMat) const {
    cv::Mat grey = filters::greyOf(oriMat);
    if (contrast != 50) {
        const double a = (contrast - 50.0) / 50 + 1;
        cv::Mat adjusted;
        cv::convertScaleAbs(grey, adjusted, a, (1 - a) * 128);
        grey = adjusted;
    }
    const NoiseField noise = generateBlueNoise(grey.cols, grey.rows, pattern);
    cv::Mat out(grey.rows, grey.cols, CV_8UC1);
    for (int y = 0; y < grey.rows; ++y) {
        const std::uint8_t* g = grey.ptr<std::uint8_t>(y);
        std::uint8_t* o = out.ptr<std::uint8_t>(y);
        for (int x = 0; x < grey.cols; ++x) {
            // The noise moves the threshold around 128: between 96 and 160 at strength 50, and
            // between 64 and 192 at 100. At strength 0 it is a plain threshold of 128.
            const double t = noiseStrength / 100.0 * 128 * (noise.at(x, y) - 0.5) + 128;
            o[x] = g[x] >= t ? 255 : 0;
        }
    }
    return ImageAfterDither(std::move(out));
}

void StructurePreservingDither::setParams(const std::vector<DitherParams>& ps) {
    TableDrivenDither::setParams(ps);
    // The window needs a centre pixel, so 14 becomes 15. The limit matches the largest size filter
    // accepts, and an even number below it cannot step past it.
    if (blockSize % 2 == 0 && blockSize < 4095) ++blockSize;
}

// KVR tattoo filters

// Stored only: the editor shows none of them.
std::span<const Field<KVRTattooFilterBase>> KVRTattooFilterBase::fields() {
    using A = KVRTattooFilterBase;
    static const std::vector<Field<A>> table{
        storedReal<A>("clipLimit", &A::clipLimit).storedIn({0, 1000}),
        storedInt<A>("tileSize", &A::tileSize).storedIn({1, 256}),
        storedReal<A>("sharpenStrength", &A::sharpenStrength)};
    return table;
}

void KVRTattooFilterBase::readConfig(const qm::Json& c) {
    readFields(*this, c, fields());
}

void KVRTattooFilterBase::setParams(const std::vector<DitherParams>& ps) {
    takeFields(*this, ps, fields());
}

std::vector<DitherParams> KVRTattooFilterBase::getAlgParams() const {
    return describeFields(*this, fields());
}

qm::Json KVRTattooFilterBase::toJson() const {
    qm::Json out{{"title", qm::json::toStd(title())}};
    writeFields(out, *this, fields());
    return out;
}

// The derived class supplies `prepare`; the diffusion must come last because it reduces the
// picture to 0 and 255.
ImageAfterDither KVRTattooFilterBase::filter(const cv::Mat& oriMat) const {
    return ImageAfterDither(applyImprovedDithering(prepare(filters::greyOf(oriMat))));
}

namespace {
// The stencil preparation works on three equal copies of the grey picture and converts back
// to grey at the end; every step treats the channels alike (the sharpening sums whole numbers
// exactly, the contrast equalisation sees the same channel three times) and grey of three
// equal values is that value, so one channel gives the same result.
cv::Mat sharpen(const cv::Mat& grey, float centre, float edge, float corner) {
    // Centre plus four edges plus four corners must add up to 1, as 9 - 8 and 5 - 4 do, or flat
    // areas would change brightness. With the first set, a dot of 100 among neighbours of 110
    // becomes 900 - 880 = 20. Results outside a byte saturate.
    const cv::Mat kernel =
        (cv::Mat_<float>(3, 3) << corner, edge, corner, edge, centre, edge, corner, edge, corner);
    cv::Mat out;
    cv::filter2D(grey, out, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_DEFAULT);
    return out;
}
}  // namespace

cv::Mat KVRTattooFilter::prepare(const cv::Mat& grey) const {
    // Every tile needs at least one dot in each direction. An empty picture is refused here too,
    // since its smaller side is 0.
    if (tileSize < 1 || tileSize > std::min(grey.rows, grey.cols)) {
        throw DitherError("the contrast tile grid " + std::to_string(tileSize) + " x " +
                          std::to_string(tileSize) + " does not fit a picture of " +
                          std::to_string(grey.cols) + " x " + std::to_string(grey.rows) + " dots");
    }
    const cv::Mat sharp = sharpen(grey, 9, -1, -1);
    // Created anew for each call, so simultaneous runs share no equaliser state.
    const cv::Ptr<cv::CLAHE> clahe = cv::createCLAHE(clipLimit, cv::Size(tileSize, tileSize));
    cv::Mat equalised;
    clahe->apply(sharp, equalised);
    return equalised;
}

// A milder preparation: only the four direct neighbours count, and no contrast equalisation
// follows.
cv::Mat OriginalFromKVRFilter::prepare(const cv::Mat& grey) const {
    return sharpen(grey, 5, -1, 0);
}

// Diffuses error over twelve neighbours in whole numbers. The weights add up to 48/48, but each
// share is truncated and clamped as it is added, so rounding differs from a floating-point version
// and the order of the steps affects the dots.
cv::Mat KVRTattooFilterBase::applyImprovedDithering(const cv::Mat& grey) {
    struct Share {
        int dx;
        int dy;
        double weight;
    };
    static constexpr std::array<Share, 12> kShares{{{1, 0, 7.0 / 48},
                                                    {2, 0, 5.0 / 48},
                                                    {-2, 1, 3.0 / 48},
                                                    {-1, 1, 5.0 / 48},
                                                    {0, 1, 7.0 / 48},
                                                    {1, 1, 5.0 / 48},
                                                    {2, 1, 3.0 / 48},
                                                    {-2, 2, 1.0 / 48},
                                                    {-1, 2, 3.0 / 48},
                                                    {0, 2, 5.0 / 48},
                                                    {1, 2, 3.0 / 48},
                                                    {2, 2, 1.0 / 48}}};
    const int rows = grey.rows;
    const int cols = grey.cols;
    // Two spare columns on each side and two spare rows below take the shares that leave the
    // page, so the spreading needs no bounds tests; nothing reads them back.
    const std::ptrdiff_t stride = std::ptrdiff_t(cols) + 4;
    // For 100 columns the stride is 104 and row 0 begins at index 2. The furthest share, two right
    // and two down from the last pixel, still falls inside the buffer.
    std::vector<int> buf(std::size_t(stride) * std::size_t(rows + 2));
    const auto at = [&](int y) { return buf.data() + std::ptrdiff_t(y) * stride + 2; };
    for (int y = 0; y < rows; ++y) {
        const std::uint8_t* src = grey.ptr<std::uint8_t>(y);
        std::copy(src, src + cols, at(y));
    }
    // Turns each (dx, dy) into one distance in the buffer: with a stride of 104, two left and one
    // down is 102.
    std::array<std::ptrdiff_t, kShares.size()> offsets{};
    for (std::size_t i = 0; i < kShares.size(); ++i)
        offsets[i] = std::ptrdiff_t(kShares[i].dy) * stride + kShares[i].dx;
    for (int y = 0; y < rows; ++y) {
        int* line = at(y);
        for (int x = 0; x < cols; ++x) {
            int& v = line[x];
            // 128 still prints black; white starts at 129.
            const int now = v < 129 ? 0 : 255;
            const int error = v - now;
            v = now;
            // No error leaves every neighbour as it is.
            if (error == 0) continue;
            for (std::size_t i = 0; i < kShares.size(); ++i) {
                int& t = (&v)[offsets[i]];
                // A dot of 200 prints white and leaves an error of -55; a right neighbour of 100
                // then becomes 91.98, cut to 91. The clamp keeps every cell in the byte range, so
                // error that would push past black or white is lost.
                t = std::clamp(int(std::trunc(t + kShares[i].weight * error)), 0, 255);
            }
        }
    }
    cv::Mat out(rows, cols, CV_8UC1);
    for (int y = 0; y < rows; ++y) {
        std::uint8_t* dst = out.ptr<std::uint8_t>(y);
        const int* line = at(y);
        // Every page cell was set to 0 or 255 when visited, and shares go only to cells still
        // ahead, so the narrowing loses nothing.
        for (int x = 0; x < cols; ++x) dst[x] = std::uint8_t(line[x]);
    }
    return out;
}

// Both KVR filters load through the base class's readConfig and its single table, so a field added
// there is read for either of them.
std::unique_ptr<DitherAlg> KVRTattooFilter::fromJson(const qm::Json& c) {
    auto a = std::make_unique<KVRTattooFilter>();
    a->readConfig(c);
    return a;
}

std::unique_ptr<DitherAlg> OriginalFromKVRFilter::fromJson(const qm::Json& c) {
    auto a = std::make_unique<OriginalFromKVRFilter>();
    a->readConfig(c);
    return a;
}

}  // namespace rj::dithers
