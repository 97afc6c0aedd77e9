#pragma once
// SVG bytes to a raster image at the drawing's own size.

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <stdexcept>

namespace qm::model {

class SvgPictureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A parsed drawing and its intrinsic size.
struct SvgPictureInfo {
    QByteArray svg;
    QSizeF size;
};

struct SvgUint8ListToImage {
    // SvgPictureError when the bytes do not parse as SVG.
    static SvgPictureInfo toPictureInfo(const QByteArray& svg);
    static QImage pictureInfoToImage(const QByteArray& svg);
};

struct PictureInfoExt {
    // The drawing at its intrinsic size, each side truncated to whole pixels. SvgPictureError
    // when a side is below one pixel or the image would exceed the decoding allocation limit.
    static QImage pictureInfoToImage(const SvgPictureInfo& info);
};

}  // namespace qm::model
