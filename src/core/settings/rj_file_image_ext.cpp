/*
 * Hands an image's bytes to the file cache or the print preview cache, with a file extension taken
 * from the image type.
 */
#include "core/settings/rj_file_image_ext.h"

#include "core/settings/file_util.h"

namespace qm::core {

QString RjfileimageExt::extension(const rj::models::RjFileImage& image) {
    // The dot is added here, so value() must come without one.
    return QLatin1Char('.') + rj::models::RjFileImageTypeExt::value(image.type);
}

QCoro::Task<QString> RjfileimageExt::saveToCacheFile(rj::models::RjFileImage image) {
    return FileUtil::saveToCacheFile(image.fileBytes, extension(image));
}

QCoro::Task<QString> RjfileimageExt::saveToPrintPreviewCache(rj::models::RjFileImage image) {
    return FileUtil::saveToPrintPreviewCache(image.fileBytes, extension(image));
}

}  // namespace qm::core
