#pragma once
// Small steps the filters share to take a picture in whatever layout the pipeline hands them.

#include <opencv2/core.hpp>

namespace rj::dithers::filters {

// One-channel 8-bit grey of a grey, BGR or BGRA picture; the alpha channel is left out. A
// grey 8-bit picture comes back as the very matrix: callers that write take a copy.
// DitherError "Unsupported image channels: N" for other layouts.
cv::Mat greyOf(const cv::Mat& mat);

// Three-channel 8-bit BGR of a grey, BGR or BGRA picture (alpha dropped).
cv::Mat bgrOf(const cv::Mat& mat);

// DitherError naming the value unless it is odd and within lo ... hi: the image library's
// apertures and neighbourhoods, from stored settings.
void requireOdd(int value, int lo, int hi, const char* what);

}  // namespace rj::dithers::filters
