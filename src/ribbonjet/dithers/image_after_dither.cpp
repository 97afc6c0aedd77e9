#include "ribbonjet/dithers/image_after_dither.h"

#include "ribbonjet/dithers/binary_util.h"
#include "ribbonjet/dithers/cv_image_utils.h"
#include "ribbonjet/dithers/dither_error.h"

namespace rj::dithers {

models::RjFileImage ImageAfterDither::previewImageSync() const {
    if (isGrayScale()) return RjFileImageExt::fromCvMat(mat_);
    return RjFileImageExt::fromOriginalCvMat(mat_);
}

QCoro::Task<models::RjFileImage> ImageAfterDither::previewImage() const {
    co_return previewImageSync();
}

QByteArray ImageAfterDither::potsBytesSync() const {
    if (mat_.channels() != 1) throw DitherError("Only one channel image can get pots bytes");
    return BinaryUtil::binaryPotsBytesWithMat(mat_);
}

QCoro::Task<QByteArray> ImageAfterDither::potsBytes() const {
    co_return potsBytesSync();
}

}  // namespace rj::dithers
