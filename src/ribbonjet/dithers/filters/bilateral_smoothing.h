#pragma once
// The image library's bilateral filter of an 8-bit grey picture, dot for dot, in less time.

#include <opencv2/core.hpp>

namespace rj::dithers {

// cv::bilateralFilter(grey, out, -1, sigmaColor, sigmaSpace) with the default border, the very
// same dots. On processors with 512-bit vector registers its float steps are repeated one by
// one in wider registers, with the colour weights looked up in registers instead of memory;
// elsewhere, or when a check on first use finds a dot that differs, the library's own filter
// runs. Either way the rows are spread in bands over the image library's threads (a bounded
// pool shared by every caller), and each dot is worked out alone, so the number of threads
// never changes a dot. Any other matrix type goes to the library unchanged.
cv::Mat bilateralSmoothing(const cv::Mat& grey, double sigmaColor, double sigmaSpace);

// Whether bilateralSmoothing runs its own wide kernel on this machine.
bool bilateralSmoothingHasWideKernel();

}  // namespace rj::dithers
