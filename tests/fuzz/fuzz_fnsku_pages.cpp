// Rendered sheet pages split into labels: any grey page and any layout give rectangles or a
// clear error. The first byte picks the layout, the second the page width; the rest are the
// pixels, row by row.
#include <opencv2/core.hpp>

#include "fuzz/fuzz_support.h"
#include "ribbonjet/dithers/pdf/fnsku_util.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const auto& layouts = rj::dithers::FnskuTypeExt::values();
    const auto type = layouts[data[0] % layouts.size()];
    const int cols = 1 + data[1];
    const int rows = int((size - 2) / size_t(cols));
    if (rows == 0) return 0;
    cv::Mat page(rows, cols, CV_8UC1);
    std::copy(data + 2, data + 2 + size_t(rows) * size_t(cols), page.data);
    try {
        (void)rj::dithers::FnskuUtil::getLabelRectsInPage(page, type);
    } catch (const rj::dithers::DitherError&) {
    }
    return 0;
}
