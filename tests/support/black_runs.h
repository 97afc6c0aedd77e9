#pragma once
// The black runs along one row of a grey page, to measure printed bars against their widths.

#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

namespace qm::test {

// The widths of the runs darker than mid grey along one row of an 8-bit page, left to right.
inline std::vector<int> blackRuns(const cv::Mat& m, int row) {
    std::vector<int> runs;
    int n = 0;
    for (int x = 0; x < m.cols; ++x) {
        if (m.at<std::uint8_t>(row, x) < 128) {
            ++n;
        } else if (n) {
            runs.push_back(n);
            n = 0;
        }
    }
    if (n) runs.push_back(n);
    return runs;
}

}  // namespace qm::test
