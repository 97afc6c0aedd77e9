#pragma once
// PNG pixels read with libpng row by row at 8 bits a channel, for the layouts Qt's reader
// would hold at their full depth or expand after reading (16-bit, palette, grey below 8 bits):
// a large one then decodes within the picture limit, scaled down while it reads where even
// 8 bits a channel would not fit. For the picture codec only; its size checks come first.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <opencv2/core.hpp>

namespace rj::dithers::PngPixels {

// The layouts of Qt's reader (QImageReader::imageFormat) that are read here.
bool readsLayout(QImage::Format readerLayout);

struct Pixels {
    cv::Mat mat;         // 8-bit grey, or 8-bit BGRA (opaque: BGRX)
    bool opaque = true;  // the picture has no alpha (no alpha channel, no transparent colour)
};

// What the header says of the reading. PictureDecodeError when it does not read.
struct Layout {
    QSize size;
    int channels = 4;  // of the result: 1 for opaque grey, else 4
    bool interlaced = false;
};
Layout layoutOf(const QByteArray& bytes);

// What reading at `size` holds beyond the result: an interlaced picture is read whole first.
qint64 extraBytes(const Layout& layout, QSize size);

// The pixels at `size` (at most the picture's own; each output pixel the mean of the pixels it
// covers). PictureDecodeError for damage; PictureWorkCancelled when the current cancel is set.
Pixels decode(const QByteArray& bytes, QSize size);

}  // namespace rj::dithers::PngPixels
