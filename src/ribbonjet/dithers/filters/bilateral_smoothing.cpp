#include "ribbonjet/dithers/filters/bilateral_smoothing.h"

#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <utility>
#include <vector>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define QM_BILATERAL_WIDE 1
#else
#define QM_BILATERAL_WIDE 0
#endif

namespace rj::dithers {

namespace bilateral_detail {

// The weights as the library makes them: colour weights by absolute difference, and the
// taps of the disc row by row with their spatial weights.
struct Taps {
    int radius = 1;
    std::vector<float> colour;  // 256
    std::vector<float> space;
    std::vector<std::ptrdiff_t> offsets;  // in the bordered picture
    // Byte k of each colour weight's bits, by difference: four 256-byte tables.
    alignas(64) std::uint8_t colourBytes[4][256];
};

Taps tapsFor(double sigmaColor, double sigmaSpace, std::size_t step) {
    if (sigmaColor <= 0) sigmaColor = 1;
    if (sigmaSpace <= 0) sigmaSpace = 1;
    const double colourCoeff = -0.5 / (sigmaColor * sigmaColor);
    const double spaceCoeff = -0.5 / (sigmaSpace * sigmaSpace);
    Taps t;
    t.radius = std::max(cvRound(sigmaSpace * 1.5), 1);
    t.colour.resize(256);
    for (int i = 0; i < 256; ++i) {
        const float c = float(std::exp(i * i * colourCoeff));
        t.colour[std::size_t(i)] = c;
        std::uint32_t bits = 0;
        std::memcpy(&bits, &c, sizeof bits);
        for (int b = 0; b < 4; ++b) t.colourBytes[b][i] = std::uint8_t(bits >> (8 * b));
    }
    for (int i = -t.radius; i <= t.radius; ++i) {
        for (int j = -t.radius; j <= t.radius; ++j) {
            const double r = std::sqrt(double(i) * i + double(j) * j);
            if (r > t.radius) continue;
            t.space.push_back(float(std::exp(r * r * spaceCoeff)));
            t.offsets.push_back(std::ptrdiff_t(i) * std::ptrdiff_t(step) + j);
        }
    }
    return t;
}

#if QM_BILATERAL_WIDE

// The compiler's own vector conversions start from an undefined register and it then warns
// that the register may be used uninitialised.
#pragma GCC diagnostic push
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// Dots [0, end) of one row, 64 at a time while whole groups of 64 fit; returns where it
// stopped. The same sums as below, with the colour weights looked up a byte at a time for 64
// dots at once and put together into four registers of 16 floats. The interleaving puts the
// dots out of order within each 128-bit lane; the values go through the same interleaving and
// the packing at the end undoes it.
__attribute__((target("avx512f,avx512bw,avx512vbmi,fma"))) int smoothSixtyFours(
    const Taps& t, const std::uint8_t* centre, std::uint8_t* dst, int end) {
    const int maxk = int(t.space.size());
    const std::ptrdiff_t* offsets = t.offsets.data();
    const float* spaceWeights = t.space.data();
    __m512i bytes[4][4];
#pragma GCC unroll 4
    for (int b = 0; b < 4; ++b) {
#pragma GCC unroll 4
        for (int q = 0; q < 4; ++q) bytes[b][q] = _mm512_load_si512(t.colourBytes[b] + 64 * q);
    }
    const __m512i zero = _mm512_setzero_si512();
    int x = 0;
    for (; x + 64 <= end; x += 64) {
        const std::uint8_t* at = centre + x;
        const __m512i here = _mm512_loadu_si512(at);
        __m512 weights[4];
        __m512 sums[4];
#pragma GCC unroll 4
        for (int q = 0; q < 4; ++q) weights[q] = sums[q] = _mm512_setzero_ps();
        for (int k = 0; k < maxk; ++k) {
            const __m512i v = _mm512_loadu_si512(at + offsets[k]);
            const __m512i d = _mm512_sub_epi8(_mm512_max_epu8(v, here), _mm512_min_epu8(v, here));
            const __mmask64 upper = _mm512_movepi8_mask(d);
            __m512i plane[4];
#pragma GCC unroll 4
            for (int b = 0; b < 4; ++b) {
                plane[b] = _mm512_mask_mov_epi8(
                    _mm512_permutex2var_epi8(bytes[b][0], d, bytes[b][1]), upper,
                    _mm512_permutex2var_epi8(bytes[b][2], d, bytes[b][3]));
            }
            const __m512i low01 = _mm512_unpacklo_epi8(plane[0], plane[1]);
            const __m512i high01 = _mm512_unpackhi_epi8(plane[0], plane[1]);
            const __m512i low23 = _mm512_unpacklo_epi8(plane[2], plane[3]);
            const __m512i high23 = _mm512_unpackhi_epi8(plane[2], plane[3]);
            const __m512 colour[4] = {_mm512_castsi512_ps(_mm512_unpacklo_epi16(low01, low23)),
                                      _mm512_castsi512_ps(_mm512_unpackhi_epi16(low01, low23)),
                                      _mm512_castsi512_ps(_mm512_unpacklo_epi16(high01, high23)),
                                      _mm512_castsi512_ps(_mm512_unpackhi_epi16(high01, high23))};
            const __m512i lowV = _mm512_unpacklo_epi8(v, zero);
            const __m512i highV = _mm512_unpackhi_epi8(v, zero);
            const __m512 value[4] = {_mm512_cvtepi32_ps(_mm512_unpacklo_epi16(lowV, zero)),
                                     _mm512_cvtepi32_ps(_mm512_unpackhi_epi16(lowV, zero)),
                                     _mm512_cvtepi32_ps(_mm512_unpacklo_epi16(highV, zero)),
                                     _mm512_cvtepi32_ps(_mm512_unpackhi_epi16(highV, zero))};
            const __m512 space = _mm512_set1_ps(spaceWeights[k]);
#pragma GCC unroll 4
            for (int q = 0; q < 4; ++q) {
                const __m512 w = _mm512_mul_ps(space, colour[q]);
                weights[q] = _mm512_add_ps(weights[q], w);
                sums[q] = _mm512_fmadd_ps(value[q], w, sums[q]);
            }
        }
        __m512i rounded[4];
#pragma GCC unroll 4
        for (int q = 0; q < 4; ++q) {
            rounded[q] = _mm512_cvtps_epi32(_mm512_div_ps(sums[q], weights[q]));
        }
        const __m512i words01 = _mm512_packus_epi32(rounded[0], rounded[1]);
        const __m512i words23 = _mm512_packus_epi32(rounded[2], rounded[3]);
        _mm512_storeu_si512(dst + x, _mm512_packus_epi16(words01, words23));
    }
    return x;
}

// Rows [from, to) of the result. The library's kernel works on 8 dots at a time and sums every
// tap in turn (weight = spatial x colour weight; weights += weight; sums = value x weight +
// sums, fused); 16 at a time gives the same sums. The dots past the last whole 8 are summed
// by the library four taps at a time, pairwise, and the leftover taps one by one; so are they
// here. This file is built without contracted multiply-adds: every fused step is written out.
__attribute__((target("avx512f,fma"))) void smoothRowsWide(const cv::Mat& bordered, cv::Mat& out,
                                                           const Taps& t, bool sixtyFours, int from,
                                                           int to) {
    const int cols = out.cols;
    const int maxk = int(t.space.size());
    const std::ptrdiff_t* offsets = t.offsets.data();
    const float* spaceWeights = t.space.data();
    const int eightEnd = cols / 8 * 8;
    const int sixteenEnd = cols / 16 * 16;
    const float* colour = t.colour.data();
    __m512 table[16];
    for (int i = 0; i < 16; ++i) table[i] = _mm512_loadu_ps(colour + 16 * i);
    const __m512i bit5 = _mm512_set1_epi32(32);
    const __m512i bit6 = _mm512_set1_epi32(64);
    const __m512i bit7 = _mm512_set1_epi32(128);
    for (int y = from; y < to; ++y) {
        const std::uint8_t* centre = bordered.ptr<std::uint8_t>(y + t.radius) + t.radius;
        std::uint8_t* dst = out.ptr<std::uint8_t>(y);
        int x = sixtyFours ? smoothSixtyFours(t, centre, dst, sixteenEnd) : 0;
        for (; x < sixteenEnd; x += 16) {
            const std::uint8_t* at = centre + x;
            const __m512i here =
                _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
            __m512 weights = _mm512_setzero_ps();
            __m512 sums = _mm512_setzero_ps();
            for (int k = 0; k < maxk; ++k) {
                const __m512i v = _mm512_cvtepu8_epi32(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + offsets[k])));
                const __m512i d = _mm512_abs_epi32(_mm512_sub_epi32(v, here));
                // colour[d]: eight two-register lookups of 32 entries, picked by bits 5 to 7.
                __m512 r0 = _mm512_permutex2var_ps(table[0], d, table[1]);
                __m512 r1 = _mm512_permutex2var_ps(table[2], d, table[3]);
                __m512 r2 = _mm512_permutex2var_ps(table[4], d, table[5]);
                __m512 r3 = _mm512_permutex2var_ps(table[6], d, table[7]);
                __m512 r4 = _mm512_permutex2var_ps(table[8], d, table[9]);
                __m512 r5 = _mm512_permutex2var_ps(table[10], d, table[11]);
                __m512 r6 = _mm512_permutex2var_ps(table[12], d, table[13]);
                __m512 r7 = _mm512_permutex2var_ps(table[14], d, table[15]);
                const __mmask16 m5 = _mm512_test_epi32_mask(d, bit5);
                const __mmask16 m6 = _mm512_test_epi32_mask(d, bit6);
                const __mmask16 m7 = _mm512_test_epi32_mask(d, bit7);
                r0 = _mm512_mask_mov_ps(r0, m5, r1);
                r2 = _mm512_mask_mov_ps(r2, m5, r3);
                r4 = _mm512_mask_mov_ps(r4, m5, r5);
                r6 = _mm512_mask_mov_ps(r6, m5, r7);
                r0 = _mm512_mask_mov_ps(r0, m6, r2);
                r4 = _mm512_mask_mov_ps(r4, m6, r6);
                const __m512 c = _mm512_mask_mov_ps(r0, m7, r4);
                const __m512 w = _mm512_mul_ps(_mm512_set1_ps(spaceWeights[k]), c);
                weights = _mm512_add_ps(weights, w);
                sums = _mm512_fmadd_ps(_mm512_cvtepi32_ps(v), w, sums);
            }
            const __m512i rounded = _mm512_cvtps_epi32(_mm512_div_ps(sums, weights));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm512_cvtusepi32_epi8(rounded));
        }
        for (; x < cols; ++x) {
            const std::uint8_t* at = centre + x;
            const int here = at[0];
            float weights = 0;
            float sums = 0;
            int k = 0;
            if (x < eightEnd) {
                for (; k < maxk; ++k) {
                    const int v = at[offsets[k]];
                    const float w = spaceWeights[k] * colour[std::abs(v - here)];
                    weights = weights + w;
                    sums = std::fma(float(v), w, sums);
                }
            } else {
                for (; k <= maxk - 4; k += 4) {
                    float w[4];
                    float p[4];
                    for (int q = 0; q < 4; ++q) {
                        const int v = at[offsets[k + q]];
                        w[q] = spaceWeights[k + q] * colour[std::abs(v - here)];
                        p[q] = float(v) * w[q];
                    }
                    weights = weights + ((w[0] + w[1]) + (w[2] + w[3]));
                    sums = sums + ((p[0] + p[1]) + (p[2] + p[3]));
                }
                for (; k < maxk; ++k) {
                    const int v = at[offsets[k]];
                    const float w = spaceWeights[k] * colour[std::abs(v - here)];
                    weights = weights + w;
                    sums = std::fma(float(v), w, sums);
                }
            }
            dst[x] = std::uint8_t(cvRound(sums / weights));
        }
    }
}

#pragma GCC diagnostic pop

bool hasSixtyFours() {
    static const bool has =
        __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
    return has;
}

cv::Mat smoothWide(const cv::Mat& grey, double sigmaColor, double sigmaSpace) {
    const int radius = std::max(cvRound((sigmaSpace <= 0 ? 1 : sigmaSpace) * 1.5), 1);
    // As the library borders it: a picture cut out of a larger one borrows its neighbours.
    cv::Mat bordered;
    cv::copyMakeBorder(grey, bordered, radius, radius, radius, radius, cv::BORDER_DEFAULT);
    const Taps taps = tapsFor(sigmaColor, sigmaSpace, bordered.step);
    const bool sixtyFours = hasSixtyFours();
    cv::Mat out(grey.rows, grey.cols, CV_8UC1);
    // Stripes of 16 rows on the shared pool, the calling thread taking its part: each row is
    // computed on its own, so the split does not change a dot.
    std::vector<std::pair<int, int>> stripes;
    for (int y = 0; y < grey.rows; y += 16) stripes.emplace_back(y, std::min(grey.rows, y + 16));
    QtConcurrent::blockingMap(stripes, [&](const std::pair<int, int>& rows) {
        smoothRowsWide(bordered, out, taps, sixtyFours, rows.first, rows.second);
    });
    return out;
}

// Compared with the library once: a picture of noise with rows that end past whole groups of
// 64, 16 and 8, at the colour spreads the binariser uses.
bool wideKernelAgrees() {
    if (!__builtin_cpu_supports("avx512f") || !__builtin_cpu_supports("fma")) return false;
    cv::Mat noise(21, 157, CV_8UC1);
    cv::RNG random(20261215);
    random.fill(noise, cv::RNG::UNIFORM, 0, 256);
    cv::Mat soft;
    cv::GaussianBlur(noise, soft, cv::Size(0, 0), 2);
    for (const cv::Mat& picture : {noise, soft}) {
        for (double sigmaColor : {0.0, 7.0, 50.0, 99.0}) {
            cv::Mat theirs;
            cv::bilateralFilter(picture, theirs, -1, sigmaColor, 15);
            const cv::Mat ours = smoothWide(picture, sigmaColor, 15);
            if (cv::norm(theirs, ours, cv::NORM_INF) != 0) return false;
        }
    }
    return true;
}

#else

bool wideKernelAgrees() {
    return false;
}
cv::Mat smoothWide(const cv::Mat&, double, double) {
    return {};
}

#endif

bool wideKernelUsable() {
    static const bool usable = wideKernelAgrees();
    return usable;
}

}  // namespace bilateral_detail

bool bilateralSmoothingHasWideKernel() {
    return bilateral_detail::wideKernelUsable();
}

cv::Mat bilateralSmoothing(const cv::Mat& grey, double sigmaColor, double sigmaSpace) {
    if (grey.type() == CV_8UC1 && !grey.empty() && bilateral_detail::wideKernelUsable()) {
        return bilateral_detail::smoothWide(grey, sigmaColor, sigmaSpace);
    }
    cv::Mat out;
    cv::bilateralFilter(grey, out, -1, sigmaColor, sigmaSpace);
    return out;
}

}  // namespace rj::dithers
