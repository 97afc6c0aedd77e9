/*
 * Takes a picture from stored bytes to a dithered print image: decode, transform, trim the white
 * border, turn, fit to the paper, dither. Each step works on the output of the one before, so
 * their order decides the result. The synchronous path does all of it on the calling thread, and
 * the task version runs that same path on a worker. A separate task gives the edited picture as a
 * file record, with the colour matrix applied if there is one.
 */
#include "element_model/pictures/image_print_render.h"

#include <QElapsedTimer>
#include <algorithm>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <string>

#include "ribbonjet/dithers/codec/picture_codec.h"
#include "ribbonjet/dithers/dither_error.h"
#include "ribbonjet/dithers/worker.h"
#include "ribbonjet/models/rj_logger.h"

namespace qm::model {

using rj::dithers::ColorMatrix;
using rj::dithers::DitherError;
using rj::models::RJLogger;
namespace MatExt = rj::dithers::MatExt;

namespace {

ColorMatrix toColorMatrix(const std::vector<double>& values) {
    // The size is checked before the copy because std::copy does not check the room in its
    // destination. An empty vector is refused too, so currentRjFileImage tests for one before it
    // calls this.
    if (values.size() != 20) {
        throw DitherError("a colour matrix holds 20 numbers, not " + std::to_string(values.size()));
    }
    ColorMatrix m;
    std::copy(values.begin(), values.end(), m.begin());
    return m;
}

// Runs one step and writes its time to the trace log.
template <class F>
auto timed(const char* label, F&& step) {
    // The step runs whether or not tracing is on; only the log line depends on the level. The step
    // must return a value, as its result is stored and handed on.
    QElapsedTimer timer;
    timer.start();
    auto result = step();
    if (RJLogger::isEnabled(RJLogger::Level::trace)) {
        RJLogger::t(QStringLiteral("renderImageForPrint %1: %2ms")
                        .arg(QLatin1String(label))
                        .arg(timer.elapsed()));
    }
    return result;
}

}  // namespace

cv::Mat applyTransformations(const cv::Mat& mat, const ImageTransformOptions& options,
                             cv::Mat* follow) {
    // The calls nest, so they run from the inside out: rotation, flip, crop. The crop rectangle
    // therefore applies to the picture as already turned and flipped. Sharing one lambda keeps mat
    // and follow in step.
    const auto geometry = [&options](const cv::Mat& m) {
        return MatExt::applyCrop(MatExt::applyFlip(MatExt::applyRotation(m, options.rotationTurns),
                                                   options.flipX, options.flipY),
                                 options.cropRect);
    };
    cv::Mat out = geometry(mat);
    if (follow) *follow = geometry(*follow);
    // Colour comes after the crop, so only the pixels that remain are converted. follow is left
    // out because it holds positions, which a colour matrix would corrupt.
    if (options.colorMatrix) {
        out = MatExt::applyColorMatrix(out, toColorMatrix(*options.colorMatrix));
    }
    return out;
}

cv::Mat preparePictureForPrint(cv::Mat mat, const ImagePrintRequest& r, cv::Mat* follow) {
    if (r.cropOptions) {
        mat = timed("transform", [&] { return applyTransformations(mat, *r.cropOptions, follow); });
    }
    if (r.cropBorderOptions) {
        // The border is searched for after the transformations, so it is judged on the cropped and
        // recoloured picture.
        mat = timed("white border", [&] {
            const rj::dithers::CropBorderResult found =
                MatExt::cropByWhiteBorder(mat, *r.cropBorderOptions);
            if (follow) {
                // The found rectangle is in the coordinates of mat before this trim, so follow
                // must still have that size here. The clone gives follow its own pixels instead of
                // a view into the larger matrix.
                const QRect at = found.cropRectInOri.toRect();
                *follow = (*follow)(cv::Rect(at.x(), at.y(), at.width(), at.height())).clone();
            }
            return found.croppedMat;
        });
    }
    // The decision uses the size left after both crops, with cols as width and rows as height.
    // Without rotateOptions the analysis is not run and the picture keeps its orientation.
    if (r.rotateOptions && rj::dithers::PaperLayoutAnalysis::shouldRotateImageToReduceWhitespace(
                               r.paperSizeMm, QSizeF(mat.cols, mat.rows))) {
        mat = timed("rotate", [&] {
            // The codes from toJson are compared, not degrees: clockwise90 is 1 and
            // counterClockwise90 is 2.
            const double angle = RotateOptionsExt::toJson(*r.rotateOptions);
            const auto turned = [angle](const cv::Mat& m) {
                cv::Mat out = m;
                if (angle == RotateOptionsExt::toJson(RotateOptions::clockwise90)) {
                    cv::rotate(m, out, cv::ROTATE_90_CLOCKWISE);
                } else if (angle == RotateOptionsExt::toJson(RotateOptions::counterClockwise90)) {
                    cv::rotate(m, out, cv::ROTATE_90_COUNTERCLOCKWISE);
                }
                return out;
            };
            if (follow) *follow = turned(*follow);
            return turned(mat);
        });
    }
    return mat;
}

ImageLayoutResult ditherPreparedPicture(const rj::dithers::DitherAlg& alg, const cv::Mat& mat,
                                        const ImagePrintRequest& r) {
    // The picture size goes in as pixels and the paper as millimetres. It must be the prepared
    // size, since a crop or turn changes the proportions being fitted.
    const QSizeF target = resolveTargetSize(r.fit, QSizeF(mat.cols, mat.rows), r.paperSizeMm);
    return ImageLayoutResult{
        timed("dither", [&] { return alg.ditherImageMat(mat, target, r.dotsPerMM); })};
}

ImageLayoutResult renderImageForPrintSync(const rj::dithers::DitherAlg& alg,
                                          const ImagePrintRequest& r) {
    cv::Mat mat = timed("decode", [&] {
        return rj::dithers::PictureCodec::decode(r.image.fileBytes,
                                                 rj::dithers::PictureCodec::DecodeFor::print);
    });
    return ditherPreparedPicture(alg, preparePictureForPrint(std::move(mat), r), r);
}

QCoro::Task<ImageLayoutResult> renderImageForPrint(const rj::dithers::DitherAlg& alg,
                                                   ImagePrintRequest request) {
    // The worker may outlive the caller's algorithm, so the clone is taken before the first
    // suspension, while the reference is still valid. The lambda then owns both the clone and a
    // copy of the request.
    std::shared_ptr<const rj::dithers::DitherAlg> copy = alg.clone();
    auto work = [copy, request] { return renderImageForPrintSync(*copy, request); };
    auto task = rj::dithers::runOnWorker(std::move(work));
    co_return co_await std::move(task);
}

QCoro::Task<rj::models::RjFileImage> currentRjFileImage(CropResult result) {
    // A missing template and an empty matrix both end up as an empty vector, and the bytes then go
    // into the record without a filter.
    const std::vector<double> matrix = result.cropTemplate
                                           ? result.cropTemplate->filterTemplate.colorMatrix
                                           : std::vector<double>{};
    if (matrix.empty()) {
        auto task = rj::dithers::RjFileImageExt::fromFileBytesAsync(result.bytes);
        co_return co_await std::move(task);
    }
    auto image = rj::dithers::RjFileImageExt::fromFileBytesAsync(result.bytes);
    rj::models::RjFileImage record = co_await std::move(image);
    auto filtered = rj::dithers::RjFileImageExt::applyColorMatrix(record, toColorMatrix(matrix));
    co_return co_await std::move(filtered);
}

}  // namespace qm::model
