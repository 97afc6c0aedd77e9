#pragma once
// A white page in printer dots onto which 1-bit images are pasted at positions and
// rotations, and the placement record of a print job.

#include <qcoro/qcorotask.h>

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <memory>
#include <opencv2/core.hpp>
#include <optional>
#include <vector>

#include "ribbonjet/dithers/dither_alg.h"
#include "ribbonjet/models/rj_file_image.h"

namespace rj::dithers {

class PrintCanvas {
public:
    // Height first, then width, in dots.
    PrintCanvas(int height, int width);

    int width() const { return width_; }
    int height() const { return height_; }
    const cv::Mat& canvasMat() const { return canvasMat_; }
    QRectF canvasRect() const { return QRectF(0, 0, width_, height_); }

    // Pastes a one-channel image with its unrotated top-left corner at (x, y), turned
    // clockwise by radian about its centre. Dark pixels (128 and below) become black on the
    // page; light ones leave the page as it was. An image wholly outside is ignored.
    PrintCanvas& addBinaryImage(const cv::Mat& image, int x, int y, double radian = 0);
    QCoro::Task<PrintCanvas*> addBinaryImageAsync(cv::Mat image, int x, int y, double radian = 0);

    // The page, cut to roi and without the listed page rows (the list is ignored as a whole
    // when any number lies outside the page). DitherError when no row is left or roi reaches
    // outside the page.
    cv::Mat resultMat(
        std::optional<cv::Rect> roi = std::nullopt,
        const std::optional<std::vector<int>>& needDeleteRowsIndex = std::nullopt) const;
    // The same as a PNG record in which white is transparent.
    QCoro::Task<models::RjFileImage> resultPngBytes(
        std::optional<cv::Rect> roi = std::nullopt,
        std::optional<std::vector<int>> needDeleteRowsIndex = std::nullopt) const;

private:
    int width_;
    int height_;
    cv::Mat canvasMat_;
};

// Where an image lies on the paper and the algorithm of the job. Equal only with the very
// same algorithm object: algorithms have no value equality.
struct ImageOnPaperSetting {
    QPointF offset;  // millimetres
    QSizeF size;     // millimetres
    std::shared_ptr<DitherAlg> ditherAlg;
    // The image was drawn at these dots per millimetre, a printer's own resolution, rather
    // than at its model's.
    std::optional<double> drawnAtDotsPerMm;

    bool operator==(const ImageOnPaperSetting& o) const {
        return offset == o.offset && size == o.size && ditherAlg == o.ditherAlg &&
               drawnAtDotsPerMm == o.drawnAtDotsPerMm;
    }
    std::size_t hash() const;
    QString toString() const;
};

}  // namespace rj::dithers
