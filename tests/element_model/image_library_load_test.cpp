// The image library is not loaded when a program starts: the first call into it loads it,
// without its picture codecs, and calls reach it with their arguments as made.

#include <gtest/gtest.h>

#include <QFile>
#include <opencv2/imgproc.hpp>

namespace {

bool mapped(const char* library) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

}  // namespace

TEST(ImageLibraryLoadTest, TheFirstCallLoadsItWithoutItsCodecs) {
    ASSERT_FALSE(mapped("libopencv_core")) << "the library was loaded before its first use";
    cv::Mat picture(40, 60, CV_8UC1, cv::Scalar(0));
    EXPECT_TRUE(mapped("libopencv_core"));
    EXPECT_TRUE(mapped("libopencv_imgproc"));
    EXPECT_FALSE(mapped("libopencv_imgcodecs"));

    // Seven arguments: the last (the fixed-point shift) is passed on the stack. A shift that
    // arrived wrong would move and shrink the circle.
    cv::circle(picture, cv::Point(30, 20), 5, cv::Scalar(255), cv::FILLED, cv::LINE_8, 0);
    EXPECT_EQ(picture.at<uchar>(20, 30), 255);
    EXPECT_EQ(picture.at<uchar>(20, 36), 0);
    EXPECT_EQ(picture.at<uchar>(20, 24), 0);
    const int disc = cv::countNonZero(picture);
    EXPECT_GT(disc, 70);
    EXPECT_LT(disc, 95);

    // Two doubles in vector registers: 100 is the threshold, 7 the value given above it.
    cv::Mat ramp(1, 256, CV_8UC1);
    for (int i = 0; i < 256; ++i) ramp.at<uchar>(0, i) = uchar(i);
    cv::Mat cut;
    cv::threshold(ramp, cut, 100.0, 7.0, cv::THRESH_BINARY);
    EXPECT_EQ(cut.at<uchar>(0, 100), 0);
    EXPECT_EQ(cut.at<uchar>(0, 101), 7);
    EXPECT_EQ(cv::countNonZero(cut), 155);
}
