/*
 * Reads the pixel size of an encoded image and swaps colour channels in raw pixels. Both work on
 * their own QByteArray, so the caller's bytes stay unchanged.
 */
#include "ribbonjet/models/printer_image_util.h"

#include <QBuffer>
#include <QImageReader>
#include <stdexcept>

namespace rj::models::PrinterImageUtil {

QSizeF getImageSize(const QByteArray& bytes) {
    // QBuffer takes a pointer to a non-const array; this copy shares the data and costs little.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QSize size = reader.size();
    if (!size.isValid()) {
        // Some formats only know their size after a full decode.
        const QImage image = reader.read();
        if (image.isNull()) {
            throw std::runtime_error("cannot decode image: " + reader.errorString().toStdString());
        }
        size = image.size();
    }
    return QSizeF(size);
}

QByteArray bgraToRgba(const QByteArray& pixels) {
    QByteArray out = pixels;
    char* p = out.data();
    // Rounds down to whole pixels: 10 bytes give 8, so the last two are not touched and p[i + 2]
    // stays in range.
    const qsizetype whole = out.size() / 4 * 4;
    for (qsizetype i = 0; i < whole; i += 4) std::swap(p[i], p[i + 2]);
    return out;
}

}  // namespace rj::models::PrinterImageUtil
