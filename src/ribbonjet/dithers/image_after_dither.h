#pragma once
// The result of an algorithm: exactly one matrix. One channel for the monochrome algorithms
// (black-and-white results hold only 0 and 255), three or four for the colour ones.

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QSizeF>
#include <opencv2/core.hpp>

#include "ribbonjet/models/rj_file_image.h"

namespace rj::dithers {

class ImageAfterDither {
public:
    ImageAfterDither() = default;
    explicit ImageAfterDither(cv::Mat mat) : mat_(std::move(mat)) {}

    const cv::Mat& mat() const { return mat_; }
    // The printer connection replaces the matrix of its own copy by the rotated one.
    void setMat(cv::Mat mat) { mat_ = std::move(mat); }

    bool isGrayScale() const { return mat_.channels() == 1; }
    int width() const { return mat_.cols; }
    int height() const { return mat_.rows; }
    QSizeF size() const { return QSizeF(mat_.cols, mat_.rows); }

    // A new result over a deep copy of the matrix.
    ImageAfterDither copy() const { return ImageAfterDither(mat_.clone()); }

    // A PNG record: a grey result with white made transparent, a colour result unchanged.
    // The asynchronous form encodes on a worker, from the pixels at the time of the call.
    models::RjFileImage previewImageSync() const;
    QCoro::Task<models::RjFileImage> previewImage() const;

    // The packed 1-bit rows; DitherError "Only one channel image can get pots bytes" for a
    // colour result. Packs on the calling thread.
    QByteArray potsBytesSync() const;
    QCoro::Task<QByteArray> potsBytes() const;

private:
    cv::Mat mat_;
};

}  // namespace rj::dithers
