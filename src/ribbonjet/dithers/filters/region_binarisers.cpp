// The binarisers that tell text (and ruled lines) from pictures before deciding each pixel.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "ribbonjet/dithers/config_reader.h"
#include "ribbonjet/dithers/filters/filter_support.h"
#include "ribbonjet/dithers/filters/structure_binarisers.h"

namespace rj::dithers {

namespace {

// The comparison is strict: a value equal to `t` becomes 0, and only larger ones become 255.
cv::Mat binaryAt(const cv::Mat& src, double t) {
    cv::Mat out;
    cv::threshold(src, out, t, 255, cv::THRESH_BINARY);
    return out;
}

// On 8-bit input the result is rounded and saturated. With a scale of 1/255 two 0/255 masks
// multiply to their intersection, since 255 * 255 / 255 is 255 again.
cv::Mat product(const cv::Mat& a, const cv::Mat& b, double scale) {
    cv::Mat out;
    cv::multiply(a, b, out, scale);
    return out;
}

cv::Mat sum(const cv::Mat& a, const cv::Mat& b) {
    cv::Mat out;
    cv::add(a, b, out);
    return out;
}

// Each call rounds and saturates to a byte, so nested calls clip at every stage and not just at
// the end.
cv::Mat weighted(const cv::Mat& a, double wa, const cv::Mat& b, double wb) {
    cv::Mat out;
    cv::addWeighted(a, wa, b, wb, 0, out);
    return out;
}

cv::Mat morph(const cv::Mat& src, int op, int shape, cv::Size size, int iterations = 1) {
    const cv::Mat kernel = cv::getStructuringElement(shape, size);
    cv::Mat out;
    cv::morphologyEx(src, out, op, kernel, cv::Point(-1, -1), iterations);
    return out;
}

// Canny marks a pixel with 255 or leaves it 0, with nothing in between, so the callers can weight
// or threshold the result like any other mask.
cv::Mat cannyOf(const cv::Mat& grey) {
    cv::Mat edges;
    cv::Canny(grey, edges, 50, 150, 3, false);
    return edges;
}

// Local variance in the odd units the detectors were tuned with: the mean of the squares is
// in grey² / 255, the squared mean in grey². Only its spread after normalising matters.
cv::Mat localVariance(const cv::Mat& grey, int side) {
    const cv::Size box(side, side);
    cv::Mat mean;
    cv::boxFilter(grey, mean, CV_32F, box);
    // Scaling by 1/255 here keeps the squares within the 8 bits of the source: 255 gives 255 and
    // 100 gives 39. Without it nearly every square would saturate.
    const cv::Mat squares = product(grey, grey, 1.0 / 255);
    cv::Mat meanOfSquares;
    cv::boxFilter(squares, meanOfSquares, CV_32F, box);
    cv::Mat difference;
    // The float difference is usually negative: a flat patch of grey 100 gives 39 - 10000 = -9961,
    // a flat black one gives 0. Normalising then stretches the picture's own minimum and maximum
    // to 0 and 255, so the values are comparable within one picture only.
    cv::subtract(meanOfSquares, product(mean, mean, 1), difference);
    cv::Mat out;
    cv::normalize(difference, out, 0, 255, cv::NORM_MINMAX, CV_8U);
    return out;
}

// Half away from zero, saturating: amplified error from a hand-made setting may grow large.
int roundHalfAway(double v) {
    return cfg::roundToInt(v);
}

// A grey value plus rounded error, limited to a byte without overflowing.
int plusError(int g, double e) {
    return int(std::clamp<long long>(g + static_cast<long long>(cfg::roundToInt(e)), 0, 255));
}

// Error spread over a kernel whose first row lies on the pixel's own row and whose column
// `centre` on its column; shares that would leave the page are dropped.
template <int kRows, int kCols>
void spread(std::vector<double>& error, int cols, int rows, int x, int y, int err,
            const int (&weights)[kRows][kCols], int centre, double strength, double divisor) {
    for (int i = 0; i < kRows; ++i) {
        const int ty = y + i;
        // Rows only grow from here, so once one is below the page the rest are too.
        if (ty >= rows) break;
        for (int j = 0; j < kCols; ++j) {
            const int w = weights[i][j];
            if (w == 0) continue;
            const int tx = x + j - centre;
            if (tx < 0 || tx >= cols) continue;
            // Shares add up until the scan reaches the pixel. With err = -55, strength 0.84 and
            // divisor 16, a weight of 7 adds about -20.2.
            error[std::size_t(ty) * std::size_t(cols) + std::size_t(tx)] +=
                err * w * strength / divisor;
        }
    }
}

// Used with centre 1: the zeros stand for the left neighbour and the pixel itself, both already
// decided, and the 7 goes to the right neighbour. The weights add up to 16, the divisor passed
// with it.
constexpr int kFloydSteinberg[2][3] = {{0, 0, 7}, {3, 5, 1}};
// Its weights add up to 38 while it divides by 42: a little error is lost on purpose, and
// printed pages depend on it.
constexpr int kEnhanced[3][5] = {{0, 0, 0, 5, 3}, {2, 4, 8, 4, 2}, {1, 2, 4, 2, 1}};

}  // namespace

// RegionAdaptiveDither

cv::Mat RegionAdaptiveDither::textMask(const cv::Mat& grey, int textDetection) {
    // Mixes local variance with edges, thresholds the mix and tidies the mask. At textDetection 50
    // the limit is 100: an edge alone gives 0.4 * 255 = 102 and passes, while variance alone must
    // reach 168. A higher setting lowers the limit, down to 80 at 100.
    const cv::Mat variance = localVariance(grey, 9);
    const cv::Mat edges = cannyOf(grey);
    const cv::Mat map = weighted(variance, 0.6, edges, 0.4);
    const int t = std::clamp(roundHalfAway(120 - textDetection / 100.0 * 40), 80, 180);
    cv::Mat mask = binaryAt(map, t);
    // The opening must come first: it removes specks too small for a 3 x 3 square, which the
    // closing could otherwise join into blobs. The final dilation grows the mask by one pixel so
    // that it covers the rims of strokes.
    mask = morph(mask, cv::MORPH_OPEN, cv::MORPH_RECT, cv::Size(3, 3));
    mask = morph(mask, cv::MORPH_CLOSE, cv::MORPH_RECT, cv::Size(3, 3));
    return morph(mask, cv::MORPH_DILATE, cv::MORPH_ELLIPSE, cv::Size(3, 3));
}

// Scans once in row order. A masked pixel with enough contrast around it gets a fixed threshold
// and passes no error on; every other pixel goes through error diffusion.
ImageAfterDither RegionAdaptiveDither::filter(const cv::Mat& oriMat) const {
    const cv::Mat grey = filters::greyOf(oriMat);
    const cv::Mat mask = textMask(grey, textDetection);
    const int rows = grey.rows;
    const int cols = grey.cols;
    std::vector<double> error(std::size_t(rows) * std::size_t(cols), 0.0);
    cv::Mat out(rows, cols, CV_8UC1);
    // The grey range a 5 x 5 window must show before a masked pixel counts as text: 55 at
    // textDetection 50, and between 30 and 80 over the slider.
    const int gate = textDetection / 2 + 30;
    const double e = textEnhance / 100.0 * 0.2;
    // With threshold 128 and textEnhance 50 the limits are 166.4 and 89.6. Greys up to 128 are
    // then all black and lighter ones all white, which gives text hard edges.
    const double darkThreshold = threshold * (1.2 + e);
    const double lightThreshold = threshold * (0.8 - e);
    // Runs from 1 to 1.5, so above photoEnhance 0 more error is handed on than arose. The clamp in
    // plusError keeps each pixel's value within a byte all the same.
    const double f = 1 + photoEnhance / 100.0 * 0.5;
    for (int y = 0; y < rows; ++y) {
        const std::uint8_t* g = grey.ptr<std::uint8_t>(y);
        const std::uint8_t* m = mask.ptr<std::uint8_t>(y);
        std::uint8_t* o = out.ptr<std::uint8_t>(y);
        for (int x = 0; x < cols; ++x) {
            if (m[x] != 0) {
                int lo = 255;
                int hi = 0;
                for (int wy = std::max(y - 2, 0); wy <= std::min(y + 2, rows - 1); ++wy) {
                    const std::uint8_t* row = grey.ptr<std::uint8_t>(wy);
                    for (int wx = std::max(x - 2, 0); wx <= std::min(x + 2, cols - 1); ++wx) {
                        lo = std::min<int>(lo, row[wx]);
                        hi = std::max<int>(hi, row[wx]);
                    }
                }
                if (hi - lo >= gate) {
                    const double local = g[x] <= 128 ? darkThreshold : lightThreshold;
                    o[x] = g[x] >= local ? 255 : 0;
                    continue;
                }
            }
            // Masked pixels of low contrast also arrive here. No share is ever written to a masked
            // position, so their error is 0 and they are compared by plain grey, but they still
            // pass error to unmasked neighbours.
            const std::size_t i = std::size_t(y) * std::size_t(cols) + std::size_t(x);
            const int c = plusError(g[x], error[i]);
            o[x] = c >= threshold ? 255 : 0;
            const int err = c - o[x];
            // Error never flows into text.
            static constexpr int kDx[4] = {1, -1, 0, 1};
            // The four targets are right, lower left, below and lower right. All come later in the
            // scan, so no decided pixel receives error.
            static constexpr int kDy[4] = {0, 1, 1, 1};
            static constexpr int kW[4] = {7, 3, 5, 1};
            for (int k = 0; k < 4; ++k) {
                const int tx = x + kDx[k];
                const int ty = y + kDy[k];
                if (tx < 0 || tx >= cols || ty >= rows) continue;
                const double s = mask.at<std::uint8_t>(ty, tx) == 0 ? 1 : 0;
                error[std::size_t(ty) * std::size_t(cols) + std::size_t(tx)] +=
                    err * kW[k] * f * s / 16;
            }
        }
    }
    if (textEnhance <= 70) return ImageAfterDither(std::move(out));

    // Clean-up of isolated dots inside text, seeing the changes already made.
    for (int y = 1; y < rows - 1; ++y) {
        // The outermost rows and columns are left out because the test reads all eight neighbours.
        for (int x = 1; x < cols - 1; ++x) {
            if (mask.at<std::uint8_t>(y, x) == 0) continue;
            int black = 0;
            int white = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    if (dx == 0 && dy == 0) continue;
                    const std::uint8_t v = out.at<std::uint8_t>(y + dy, x + dx);
                    black += v == 0;
                    white += v == 255;
                }
            }
            std::uint8_t& p = out.at<std::uint8_t>(y, x);
            // The limits favour ink: five black neighbours fill a white dot, but a black dot goes
            // only when seven are white, so the ends of thin strokes survive.
            if (p == 255 && black >= 5) {
                p = 0;
            } else if (p == 0 && white >= 7) {
                p = 255;
            }
        }
    }
    return ImageAfterDither(std::move(out));
}

// DocumentOptimizedDither

DocumentOptimizedDither::Regions DocumentOptimizedDither::detectContentRegions(
    const cv::Mat& grey) const {
    const cv::Mat edges = cannyOf(grey);
    const cv::Mat variance = localVariance(grey, 7);

    // Line response: gradient openings along rows and columns at two lengths, and a dot.
    const cv::Mat a = gradientMagnitude(grey);
    // An opening keeps only structures its kernel fits into, so a gradient run of 12 pixels in a
    // row survives the length of 8 but not that of 15. Long runs therefore count in both sums.
    const cv::Mat h15 = morph(a, cv::MORPH_OPEN, cv::MORPH_RECT, cv::Size(15, 1));
    const cv::Mat v15 = morph(a, cv::MORPH_OPEN, cv::MORPH_RECT, cv::Size(1, 15));
    const cv::Mat h8 = morph(a, cv::MORPH_OPEN, cv::MORPH_RECT, cv::Size(8, 1));
    const cv::Mat v8 = morph(a, cv::MORPH_OPEN, cv::MORPH_RECT, cv::Size(1, 8));
    const cv::Mat p = morph(a, cv::MORPH_OPEN, cv::MORPH_ELLIPSE, cv::Size(3, 3));
    const cv::Mat lineResponse =
        weighted(weighted(sum(h15, v15), 1.0, sum(h8, v8), 0.8), 1.0, p, 0.1);

    const double s = detectionSensitivity / 100.0;
    // At detectionSensitivity 50 the two variance limits are 110 and 60. A larger setting raises
    // both, and the first stays above the second.
    const cv::Mat vh = binaryAt(variance, roundHalfAway(s * 60 + 80));
    const cv::Mat vl = binaryAt(variance, roundHalfAway(s * 40 + 40));
    const cv::Mat es = binaryAt(edges, 60);
    const cv::Mat ew = binaryAt(edges, 30);
    const cv::Mat c1 = product(vh, es, 1.0 / 255);
    const cv::Mat c2 = product(vl, es, 1.0 / 255);
    const cv::Mat c3 = product(vh, ew, 1.0 / 255);
    const cv::Mat c4 = product(vl, ew, 1.0 / 255);
    // An edge pixel whose variance lies between the two limits gets 0.8 * 255 = 204 from c2 alone,
    // well over 40. Away from edges all four products are 0, so the seeds of the text mask lie on
    // edges.
    cv::Mat text = binaryAt(weighted(weighted(c1, 1.0, sum(c2, c3), 0.8), 1.0, c4, 0.4), 40);
    text = morph(text, cv::MORPH_CLOSE, cv::MORPH_RECT, cv::Size(2, 2), 2);
    text = morph(text, cv::MORPH_OPEN, cv::MORPH_RECT, cv::Size(2, 2));
    text = morph(text, cv::MORPH_DILATE, cv::MORPH_ELLIPSE, cv::Size(3, 3));

    const cv::Mat lt = binaryAt(lineResponse, roundHalfAway(lineStrength / 100.0 * 40 + 30));
    const cv::Mat et = binaryAt(edges, 70);
    // Either source is enough by itself: the line response gives about 178 and an edge about 127,
    // both over 80. The mask starts as the union of the two.
    cv::Mat lines = binaryAt(weighted(lt, 0.7, et, 0.5), 80);
    lines = morph(lines, cv::MORPH_CLOSE, cv::MORPH_RECT, cv::Size(3, 3), 2);
    lines = morph(lines, cv::MORPH_OPEN, cv::MORPH_RECT, cv::Size(2, 2));
    return Regions{std::move(text), std::move(lines)};
}

// Each pixel takes the first class that fits: text, then line, then picture, so where the masks
// overlap the text rule wins. Error is kept for the whole page, but text pixels neither use it nor
// add to it.
ImageAfterDither DocumentOptimizedDither::filter(const cv::Mat& oriMat) const {
    const cv::Mat grey = filters::greyOf(oriMat);
    const Regions regions = detectContentRegions(grey);
    const int rows = grey.rows;
    const int cols = grey.cols;
    std::vector<double> error(std::size_t(rows) * std::size_t(cols), 0.0);
    cv::Mat out(rows, cols, CV_8UC1);
    const double clearness = textClearness / 100.0;
    const double line = lineStrength / 100.0;
    // This is both the diffusion strength and the choice of kernel. The default 60 gives 0.84 and
    // Floyd-Steinberg; from 72 on it exceeds 1 and the wider kernel takes over.
    const double k = imageDithering / 100.0 * 1.4;
    const int darkT = roundHalfAway(threshold * 0.7);
    const int midT = roundHalfAway(threshold * 0.9);
    // For threshold 128 the three limits are 90, 115 and 154. Only this factor exceeds 1: a
    // threshold of 255 would give 306, which no byte reaches, so light areas could never print
    // white without the clamp.
    const int lightT = std::clamp(roundHalfAway(threshold * 1.2), 1, 255);
    for (int y = 0; y < rows; ++y) {
        const std::uint8_t* gr = grey.ptr<std::uint8_t>(y);
        const std::uint8_t* tm = regions.text.ptr<std::uint8_t>(y);
        const std::uint8_t* lm = regions.lines.ptr<std::uint8_t>(y);
        std::uint8_t* o = out.ptr<std::uint8_t>(y);
        for (int x = 0; x < cols; ++x) {
            const int g = gr[x];
            const double e = error[std::size_t(y) * std::size_t(cols) + std::size_t(x)];
            if (tm[x] != 0) {
                const double factor = g < 100   ? 0.6 + 0.2 * clearness
                                      : g < 160 ? 0.8 + 0.1 * clearness
                                                : 1.0 + 0.15 * clearness;
                // With textThreshold 90 and textClearness 75 the limits are 67.5, 78.75 and about
                // 100.1 for the three bands, so greys up to 67 print black and the rest white.
                o[x] = g >= textThreshold * factor ? 255 : 0;
            } else if (lm[x] != 0) {
                const double factor = g < 60    ? 0.6 + 0.1 * line
                                      : g < 120 ? 0.75 + 0.15 * line
                                      : g < 180 ? 0.9 + 0.2 * line
                                                : 1.1 + 0.1 * line;
                // Mid-grey lines take half their error into account, so they break into dashes.
                const double v = g >= 60 && g <= 180 ? plusError(0, g + 0.5 * e) : g;
                o[x] = v >= textThreshold * factor ? 255 : 0;
                if (o[x] == 255 && g < 160) {
                    // Only a darkish line pixel that came out white spreads error, which is
                    // negative and darkens what follows. For grey 100 and lineStrength 80 it is
                    // -155, and the right neighbour gets about -16.3.
                    spread(error, cols, rows, x, y, g - 255, kFloydSteinberg, 1, line * 0.3, 16);
                }
            } else {
                const int value = plusError(g, e);
                // The band is chosen by the original grey, not by the value with error, so
                // accumulated error cannot switch a pixel to another threshold.
                const int t = g < 60 ? darkT : g <= 200 ? midT : lightT;
                o[x] = value >= t ? 255 : 0;
                const int err = value - o[x];
                if (k > 1) {
                    spread(error, cols, rows, x, y, err, kEnhanced, 2, k, 42);
                } else {
                    spread(error, cols, rows, x, y, err, kFloydSteinberg, 1, k, 16);
                }
            }
        }
    }
    return ImageAfterDither(std::move(out));
}

}  // namespace rj::dithers
