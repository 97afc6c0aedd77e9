/*
 * Measures how many rows a page has beyond what the head prints, then picks the crop and the rows
 * to delete that shed them.
 */
#include "ribbonjet/commands/ipp_page_layout.h"

#include <cmath>

namespace rj::commands {

int ippExcessRows(int pageHeightDots, int dotsPerMM, std::optional<double> realPixelWidthMm) {
    if (!realPixelWidthMm || *realPixelWidthMm <= 0 || dotsPerMM <= 0) return 0;
    const double mm = double(pageHeightDots) / dotsPerMM;
    // 800 rows at 8 per mm are 100 mm; at 0.128 mm a row 781 fit, so 19 are excess.
    return pageHeightDots - int(std::floor(mm / *realPixelWidthMm));
}

IppPageRegion ippPageRegion(const cv::Mat& page, int g) {
    const int H = page.rows;
    const int W = page.cols;
    // The excess is negative when real rows are finer than nominal; the page then stays whole.
    if (g < 1) return {};
    // First and last rows holding a non-white pixel; b is inclusive.
    int t = -1;
    int b = -1;
    for (int r = 0; r < H; ++r) {
        const auto* row = page.ptr<std::uint8_t>(r);
        for (int c = 0; c < W; ++c) {
            if (row[c] != 255) {
                if (t < 0) t = r;
                b = r;
                break;
            }
        }
    }
    // A blank page counts as all content, so its deletions spread over the full height.
    if (t < 0) {
        t = 0;
        b = H - 1;
    }
    if (t >= g) return {cv::Rect(0, g, W, H - g), std::nullopt};
    if (H - 1 - b >= g - t) return {cv::Rect(0, t, W, H - g), std::nullopt};
    const int regionHeight = b - t + 1;
    const int r = regionHeight - (H - g);
    std::vector<int> deleted;
    if (r > 0) {
        const int step = regionHeight / r;
        // Indices count from the page's top, not the region's: H=100, g=10, t=2, b=95 gives r=4,
        // step=23 and rows 13, 36, 59, 82.
        for (int i = 0; i < r; ++i) deleted.push_back(i * step + t + step / 2);
    }
    return {cv::Rect(0, t, W, regionHeight), deleted};
}

}  // namespace rj::commands
