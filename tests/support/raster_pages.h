#pragma once
// The pages of a spooled PWG or CUPS raster document as libcups reads them: what the printer
// peer was sent, read by the peer's own library.

#include <cups/raster.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QString>
#include <opencv2/core.hpp>
#include <utility>
#include <vector>

namespace qm::test {

// Whether a page cut short (a cancelled job's last) is kept, its missing rows white, or the
// reading ends before it.
enum class RasterPages { all, wholeOnly };

// Each page as 8-bit grey handed to `page` with its header as it is read, one page held at a
// time; false from `page` ends the reading. A page of another depth fails the test and ends the
// reading. The number of pages handed.
template <class F>
int forEachRasterPage(const QString& path, F&& page, RasterPages keep = RasterPages::all) {
    int handed = 0;
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY);
    if (fd < 0) return handed;
    cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_READ);
    cups_page_header2_t header;
    while (raster && cupsRasterReadHeader2(raster, &header)) {
        if (header.cupsBitsPerPixel != 8u) {
            ADD_FAILURE() << "a page of " << header.cupsBitsPerPixel << " bits a pixel";
            break;
        }
        cv::Mat pixels(int(header.cupsHeight), int(header.cupsWidth), CV_8UC1, cv::Scalar(255));
        int rows = 0;
        while (rows < pixels.rows &&
               cupsRasterReadPixels(raster, pixels.ptr(rows), header.cupsBytesPerLine) != 0)
            ++rows;
        if (rows < pixels.rows && keep == RasterPages::wholeOnly) break;
        ++handed;
        if (!page(pixels, header)) break;
    }
    if (raster) cupsRasterClose(raster);
    ::close(fd);
    return handed;
}

// Every page as 8-bit grey; with sizes, each page's PageSize (points), with headers, each
// page's header. A page of another depth fails the test and ends the reading.
inline std::vector<cv::Mat> readRasterPages(
    const QString& path, std::vector<std::pair<unsigned, unsigned>>* sizes = nullptr,
    std::vector<cups_page_header2_t>* headers = nullptr, RasterPages keep = RasterPages::all) {
    std::vector<cv::Mat> pages;
    forEachRasterPage(
        path,
        [&](const cv::Mat& page, const cups_page_header2_t& header) {
            if (sizes) sizes->emplace_back(header.PageSize[0], header.PageSize[1]);
            if (headers) headers->push_back(header);
            pages.push_back(page);
            return true;
        },
        keep);
    return pages;
}

}  // namespace qm::test
