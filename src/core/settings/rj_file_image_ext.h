#pragma once
// Writing the printer SDK's image records into the cache folders.

#include <qcoro/qcorotask.h>

#include <QString>

#include "ribbonjet/models/rj_file_image.h"

namespace qm::core::RjfileimageExt {

// The file extension of the image's kind: ".png", ".bmp", ".jpg", ".jpeg".
QString extension(const rj::models::RjFileImage& image);
// The image's bytes in the temporary file cache; the path written.
QCoro::Task<QString> saveToCacheFile(rj::models::RjFileImage image);
// The image's bytes in the print preview cache; the path written.
QCoro::Task<QString> saveToPrintPreviewCache(rj::models::RjFileImage image);

}  // namespace qm::core::RjfileimageExt
