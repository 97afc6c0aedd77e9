#pragma once
// A picture or a rendered PDF page of the print workbench made ready for the printer: the
// crop dialog's transformations, the white-border crop, the quarter turn that wastes less
// paper, the fit to the paper and the item's algorithm.

#include <qcoro/qcorotask.h>

#include <QSizeF>
#include <opencv2/core.hpp>
#include <optional>

#include "element_model/pictures/picture_edit_results.h"
#include "foundation/image_box_fit.h"
#include "ribbonjet/dithers/dither_alg.h"
#include "ribbonjet/dithers/image_after_dither.h"
#include "ribbonjet/dithers/image_preparation.h"
#include "ribbonjet/models/rj_file_image.h"

namespace qm::model {

struct ImageLayoutResult {
    rj::dithers::ImageAfterDither ditherResult;
};

// Rotation, flip, crop, then the colour matrix when there is one. Pure; any thread.
// DitherError when the colour matrix does not hold 20 reals. A `follow` matrix of the same size
// (a map of where each pixel came from) gets the same turns, flips and crops, no colour.
cv::Mat applyTransformations(const cv::Mat& mat, const ImageTransformOptions& options,
                             cv::Mat* follow = nullptr);

struct ImagePrintRequest {
    rj::models::RjFileImage image;
    double dotsPerMM = 8;
    ImageBoxFit fit = ImageBoxFit::containCenter;
    QSizeF paperSizeMm;
    std::optional<rj::dithers::CropBorderOptions> cropBorderOptions;
    std::optional<ImageTransformOptions> cropOptions;
    std::optional<RotateOptions> rotateOptions;
};

// Decodes the picture as stored, applies the optional steps and dithers it at the size the
// fit gives on the paper. Undecodable bytes fail (PictureDecodeError). The task runs on a
// worker with a copy of the algorithm taken at the call.
// The steps between decoding and dithering: the crop, the white border and the turn of the
// request, on a decoded picture (the request's image is not read).
// A `follow` matrix of the same size gets the same crops and turns.
cv::Mat preparePictureForPrint(cv::Mat mat, const ImagePrintRequest& request,
                               cv::Mat* follow = nullptr);
// A prepared picture fitted to the request's paper and dithered at its resolution.
ImageLayoutResult ditherPreparedPicture(const rj::dithers::DitherAlg& alg, const cv::Mat& mat,
                                        const ImagePrintRequest& request);
ImageLayoutResult renderImageForPrintSync(const rj::dithers::DitherAlg& alg,
                                          const ImagePrintRequest& request);
QCoro::Task<ImageLayoutResult> renderImageForPrint(const rj::dithers::DitherAlg& alg,
                                                   ImagePrintRequest request);

// The edited picture with the editor's colour matrix applied, as a PNG record; without a
// matrix the bytes as they are.
QCoro::Task<rj::models::RjFileImage> currentRjFileImage(CropResult result);

}  // namespace qm::model
