#pragma once
// Which rows of an access-point label page go to the printer. A head with a real resolution
// prints fewer rows than the page has dots; the g excess rows are taken from blank margins
// first and, when the content reaches too far, spread evenly through the content.

#include <opencv2/core.hpp>
#include <optional>
#include <vector>

namespace rj::commands {

struct IppPageRegion {
    std::optional<cv::Rect> roi;  // none: the whole page
    std::optional<std::vector<int>> deletedRows;
};

// g = H - floor(H / dotsPerMM / realPixelWidthMm), or 0 without a real resolution.
int ippExcessRows(int pageHeightDots, int dotsPerMM, std::optional<double> realPixelWidthMm);

// The region and the page rows to delete for a one-channel page (255 is white).
IppPageRegion ippPageRegion(const cv::Mat& page, int excessRows);

}  // namespace rj::commands
