#pragma once
// A photograph-like grey test picture: smooth gradients, a few hard edges and fine noise,
// so the error-diffusion loops see every kind of error.

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

inline cv::Mat benchPicture(int cols, int rows) {
    cv::Mat m(rows, cols, CV_8UC1);
    for (int y = 0; y < rows; ++y) {
        uchar* p = m.ptr<uchar>(y);
        for (int x = 0; x < cols; ++x)
            p[x] = uchar((x * 255 / std::max(cols - 1, 1) + y / 3) % 256);
    }
    cv::circle(m, {cols / 2, rows / 2}, std::min(cols, rows) / 4, cv::Scalar(30), -1);
    cv::rectangle(m, cv::Rect(cols / 8, rows / 8, cols / 5, rows / 6), cv::Scalar(220), -1);
    cv::Mat noise(rows, cols, CV_8UC1);
    cv::RNG rng(3);
    rng.fill(noise, cv::RNG::NORMAL, 0, 12);
    cv::Mat signedNoise;
    noise.convertTo(signedNoise, CV_16S);
    cv::Mat wide;
    m.convertTo(wide, CV_16S);
    cv::Mat sum = wide + signedNoise - 0;
    sum.convertTo(m, CV_8U);
    return m;
}

// A rendered label page: mostly white, text-like bars, a barcode and one picture block.
inline cv::Mat benchLabel(int cols, int rows) {
    cv::Mat m(rows, cols, CV_8UC1, cv::Scalar(255));
    for (int y = rows / 20; y < rows / 3; y += rows / 25) {
        cv::rectangle(m, cv::Rect(cols / 12, y, cols * 2 / 3, rows / 60), cv::Scalar(0), -1);
    }
    for (int x = cols / 10; x < cols * 9 / 10; x += 7 + (x % 5)) {
        cv::rectangle(m, cv::Rect(x, rows * 2 / 5, 3 + (x % 3), rows / 8), cv::Scalar(0), -1);
    }
    const cv::Rect photo(cols / 8, rows * 3 / 5, cols * 3 / 4, rows / 3);
    benchPicture(photo.width, photo.height).copyTo(m(photo));
    return m;
}

// The photograph in colour: blue, green and red differ, so palette matching sees real colour.
inline cv::Mat benchColourPicture(int cols, int rows) {
    const cv::Mat grey = benchPicture(cols, rows);
    cv::Mat inverted = 255 - grey;
    cv::Mat mirrored;
    cv::flip(grey, mirrored, 1);
    cv::Mat bgr;
    cv::merge(std::vector<cv::Mat>{grey, inverted, mirrored}, bgr);
    return bgr;
}
