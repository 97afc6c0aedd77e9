#pragma once
// Pictures from outside (templates, cloud materials, picked files) to matrices and back, with
// Qt's image readers and writers and its SVG renderer. Only the formats below are accepted:
// the format is told from the bytes themselves, and the bytes reach that one decoder only.
// The declared size is checked against the allocation limit before any pixel is allocated.
//
// Accepted: PNG, JPEG, BMP, GIF, SVG, and WebP where Qt's WebP plug-in is installed. JPEG
// pixels come from libjpeg itself, bounded in scans (kMaxJpegScans); 16-bit and palette PNGs
// are read for print and for showing with libpng at 8 bits a channel.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QSizeF>
#include <opencv2/core.hpp>

#include "ribbonjet/dithers/dither_error.h"

namespace rj::dithers {

// Picture bytes refused: a format that is not accepted, a size beyond the limit, or damage.
class PictureDecodeError : public DitherError {
public:
    using DitherError::DitherError;
};

namespace PictureCodec {

// The most memory one decoded picture may take, so that a hostile picture cannot exhaust it.
inline constexpr int kAllocationLimitMb = 256;

// The same limit covers preparing and dithering one picture, not only its decoding: the decoded
// picture (4 bytes a pixel), its colour conversion (3), its grey (1) and the reader's buffers
// are held together.
inline constexpr int kPreparationBytesPerPixel = 10;

// Decodings running at once, in every thread of the process, hold at most this together by
// their count; one that does not fit waits until others are done. One alone always fits.
inline constexpr qint64 kConcurrentDecodingBytes = 2 * qint64(kAllocationLimitMb) * 1024 * 1024;
// The most that decodings have held together so far, by their count (tests, benchmarks).
qint64 decodingBytesPeak();

// The most scans a JPEG may hold. Every scan walks every block of the picture, so a small file
// of many empty scans asks for minutes of work; a photo holds about ten, a file of more than
// this is refused while it decodes.
inline constexpr int kMaxJpegScans = 300;
// The scans are weighed by the picture's pixels too: a scan of a large picture costs as much
// as many of a small one. At most this many scans times pixels, the work of 300 scans of a
// 2048 x 2048 picture, which leaves a photo of the largest size taken some 18 scans.
inline constexpr qint64 kMaxJpegScanPixels = qint64(kMaxJpegScans) * 2048 * 2048;
// The scans a JPEG of that size may hold: kMaxJpegScans, or fewer for a large picture.
int maxJpegScans(QSize size);

// Sets the limit on Qt's image readers (process-wide, once; repeating it is harmless).
void installAllocationLimit();
// True when an image of that size, 4 bytes a pixel, stays within the limit.
bool fitsAllocationLimit(QSize size);

// True when a picture of that size can be prepared for print within the limit.
bool fitsPreparationLimit(QSize size);
// The size the picture of these bytes is decoded at for print (its header only is read): its
// own size when its decoding and preparation fit the limit. Beyond it a JPEG, whose decoder
// scales while it reads, a 16-bit, palette or low-bit grey PNG, read at 8 bits a channel and
// scaled while it reads, and an SVG drawing come at the largest size, aspect kept, that fits;
// a JPEG also counts what its decoder holds for a picture in several scans. Any other picture
// beyond the limit, or a header that does not read: PictureDecodeError naming the size.
QSize checkPreparationLimit(const QByteArray& bytes);

struct Header {
    QByteArray format;  // "png", "jpeg", "bmp", "gif", "webp" or "svg"
    QSize size;         // as declared; SVG: the drawing's size truncated to whole pixels
};

// Reads only the header. PictureDecodeError when the format is not accepted, the header does
// not read, or the declared size is beyond the limit.
Header probe(const QByteArray& bytes);

// What a picture is decoded for: as stored, at its own size within the decode limit; or for
// print, at the size checkPreparationLimit gives and with its refusal, and at 8 bits a channel
// for a 16-bit or palette PNG.
enum class DecodeFor { asStored, print };

// The picture as stored: one channel (8- or 16-bit grey), BGR, or BGRA when it has alpha
// (8 or 16 bits a channel); SVG drawings are BGRA. Decoded straight into the matrix where the
// reader's layout is one a matrix can hold. PictureDecodeError as probe, when the pixels do
// not decode, or when the data ends early ("the JPEG picture's data ends early: …", alike for
// every kind).
cv::Mat decode(const QByteArray& bytes, DecodeFor use = DecodeFor::asStored);

// As decode, but an opaque colour picture may stay BGRA with its alpha unused, as the reader
// gives it, which saves a conversion where grey is wanted next.
struct Decoded {
    cv::Mat mat;
    bool opaque = true;  // the picture has no alpha, whatever the channels
};
Decoded decodeAsRead(const QByteArray& bytes, DecodeFor use = DecodeFor::asStored);

// The picture as the reader gives it, for showing it (views, thumbnails, the crop dialog):
// checked as decode() is, counting what the decoder holds for the format and depth, and run
// within the room every decoding of the process shares. SVG drawings at their own size.
// PictureDecodeError as decode().
QImage decodeImage(const QByteArray& bytes);
// As decodeImage, scaled down smoothly into the box (aspect kept) where it is larger, before
// its room is given back: where only a smaller picture is kept (thumbnails, picked files),
// decodings finished on other threads never hold their whole pictures at once. An empty box
// keeps the picture whole.
QImage decodeImageWithin(const QByteArray& bytes, QSize box);
// Whether the bytes are of a format this codec reads (PNG, JPEG, BMP, GIF, WebP, SVG).
bool isAcceptedFormat(const QByteArray& bytes);

// The most XML a compressed SVG drawing may inflate to: clip art holds a few hundred
// kilobytes, and a small compressed file can otherwise inflate to gigabytes.
inline constexpr qsizetype kMaxInflatedSvgBytes = 8 * 1024 * 1024;

// The XML of SVG bytes: plain text as it is, gzip-compressed drawings inflated here, never
// beyond kMaxInflatedSvgBytes. Every SVG goes through this before the renderer sees it (the
// renderer would inflate without a bound). Nothing outside the drawing is loaded: <image>
// elements naming a file or an address (anything but an inline raster picture in a data:
// address) and style sheets named by processing instructions are dropped, as is the document
// type once its entities are expanded; all of this is decided on the document as the
// renderer decodes it, in any encoding it declares. A drawing with nothing to drop comes
// back as it is, any other rewritten in UTF-8. PictureDecodeError above the bound, for damaged
// compression, or XML that does not parse.
QByteArray svgXml(const QByteArray& bytes);

// The SVG drawing rasterised at its own size (the root's width and height in pixels, else
// the renderer's default size), each side truncated to whole pixels, on transparent.
// PictureDecodeError when it does not parse, is below one pixel or beyond the limit.
QSizeF svgIntrinsicSize(const QByteArray& svg);
QImage renderSvg(const QByteArray& svg, QSizeF size);

// PNG of a matrix of 8- or 16-bit depth and 1, 3 (BGR) or 4 (BGRA) channels, unchanged.
// DitherError for any other matrix. `fast` deflates at the lowest level: for pages that are
// decoded again within the session, where encoding time matters more than size.
QByteArray encodePng(const cv::Mat& mat, bool fast = false);
// JPEG of an 8-bit BGR or grey matrix.
QByteArray encodeJpeg(const cv::Mat& mat);
// PNG of a one-channel 8-bit grey matrix with white (255) made transparent.
QByteArray encodeGrayTransparentPng(const cv::Mat& gray);

}  // namespace PictureCodec

}  // namespace rj::dithers
