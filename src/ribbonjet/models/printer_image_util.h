#pragma once
// Small helpers that go with the image record.

#include <QByteArray>
#include <QSizeF>

namespace rj::models::PrinterImageUtil {

// The pixel size of an encoded image (only its header is read where the format allows).
// std::runtime_error with the decoder's message when the bytes are no image.
QSizeF getImageSize(const QByteArray& bytes);

// Swaps the first and third byte of every 4-byte pixel (BGRA <-> RGBA). A trailing partial
// pixel is copied as it is.
QByteArray bgraToRgba(const QByteArray& pixels);

}  // namespace rj::models::PrinterImageUtil
