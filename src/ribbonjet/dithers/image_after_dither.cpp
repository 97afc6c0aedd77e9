/*
 * Packs a one-channel matrix through BinaryUtil and throws for any other; the task form awaits
 * nothing, so its packing blocks the calling thread.
 */
#include "ribbonjet/dithers/image_after_dither.h"

#include "ribbonjet/dithers/binary_util.h"
#include "ribbonjet/dithers/dither_error.h"

namespace rj::dithers {

QByteArray ImageAfterDither::potsBytesSync() const {
    if (mat_.channels() != 1) throw DitherError("Only one channel image can get pots bytes");
    return BinaryUtil::binaryPotsBytesWithMat(mat_);
}

QCoro::Task<QByteArray> ImageAfterDither::potsBytes() const {
    co_return potsBytesSync();
}

}  // namespace rj::dithers
