// The preview, apart from the rest of the result: only it reaches the picture codec.

#include "ribbonjet/dithers/codec/cv_image_utils.h"
#include "ribbonjet/dithers/image_after_dither.h"
#include "ribbonjet/dithers/worker.h"

namespace rj::dithers {

models::RjFileImage ImageAfterDither::previewImageSync() const {
    if (isGrayScale()) return RjFileImageExt::fromCvMat(mat_);
    return RjFileImageExt::fromOriginalCvMat(mat_);
}

// A 4 x 6 in picture takes tens of milliseconds to encode: never on the calling (UI) thread.
QCoro::Task<models::RjFileImage> ImageAfterDither::previewImage() const {
    auto work = [result = *this] { return result.previewImageSync(); };
    auto task = runOnWorker(std::move(work));
    co_return co_await std::move(task);
}

}  // namespace rj::dithers
