#pragma once
// JPEG pixels read with libjpeg itself rather than through Qt's reader: its progress hook
// bounds the scans a file may ask for (each scan walks every block of the picture, so a small
// file of many empty scans would otherwise take minutes) and lets a cancel stop the decoding.
// For the picture codec only; its size checks come first.

#include <QByteArray>
#include <QSize>
#include <opencv2/core.hpp>

namespace rj::dithers::JpegPixels {

// The pixels at `size`, which is the picture's own or one of the eighths its decoder scales
// by (floor of the whole size times n / 8), smoothly shrunk to it where that eighth is no whole
// number of pixels. Grey pictures come as 8-bit grey, every other as 8-bit BGRX (opaque).
// PictureDecodeError for damage, a file of more than PictureCodec::kMaxJpegScans scans or
// memory beyond the limit; PictureWorkCancelled when the current cancel is set.
cv::Mat decode(const QByteArray& bytes, QSize size);

}  // namespace rj::dithers::JpegPixels
