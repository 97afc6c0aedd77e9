#pragma once
// How much of a BMP picture its bytes truly hold, read from its headers and, for run-length
// pictures, its runs: a picture whose pixel data ends before its last row is refused, so no
// decoder ever leaves a row of it unwritten.

#include <QByteArray>
#include <QSize>

namespace rj::dithers::BmpData {

// PictureDecodeError, in words, when the bytes (a BMP whose header the reader accepted) end
// before the pixels its header declares: rows of uncompressed data, or runs of a run-length
// picture cut off before its end. Pixels a complete run-length picture skips (a jump, a line
// or the picture ended early) are the picture's colour 0, which the reader is handed filled in.
void checkWhole(const QByteArray& bytes);

// The size the header declares (width, rows), before any reader looks at it: past what a QSize
// holds, the most it holds. PictureDecodeError when the header ends early or the pixels are a
// JPEG or PNG picture inside the BMP, which no BMP reader here decodes.
QSize declaredSize(const QByteArray& bytes);

}  // namespace rj::dithers::BmpData
