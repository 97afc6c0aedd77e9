#include "ribbonjet/dithers/codec/picture_codec.h"

#include <zlib.h>

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QMutex>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QWaitCondition>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <string>
#include <vector>

#include "ribbonjet/dithers/codec/bmp_data.h"
#include "ribbonjet/dithers/codec/jpeg_pixels.h"
#include "ribbonjet/dithers/codec/picture_data.h"
#include "ribbonjet/dithers/codec/png_pixels.h"

namespace rj::dithers::PictureCodec {

namespace {

std::string sizeText(QSize s) {
    return std::to_string(s.width()) + " x " + std::to_string(s.height());
}

bool startsWith(const QByteArray& b, const char* magic, qsizetype at = 0) {
    return b.mid(at, qsizetype(std::strlen(magic))) == magic;
}

// An SVG drawing is text whose first element is <svg>, after an optional declaration,
// comments and a document type.
bool looksLikeSvg(const QByteArray& bytes) {
    // UTF-16 text, with or without its byte order mark, is left to the reader to decode.
    const bool utf16 = startsWith(bytes, "\xFF\xFE") || startsWith(bytes, "\xFE\xFF") ||
                       (bytes.size() >= 2 && ((bytes[0] == '<' && bytes[1] == '\0') ||
                                              (bytes[0] == '\0' && bytes[1] == '<')));
    qsizetype i = startsWith(bytes, "\xEF\xBB\xBF") ? 3 : 0;
    if (!utf16) {
        while (i < bytes.size() && QChar::isSpace(uchar(bytes[i]))) ++i;
        if (i >= bytes.size() || bytes[i] != '<') return false;
    }
    QXmlStreamReader xml(bytes.mid(i, 64 * 1024));
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement)
            return xml.name() == QLatin1String("svg");
    }
    return false;
}

// The accepted format the bytes start as. Formats seen often but not accepted are named in
// the refusal, so that its reader knows what to do.
QByteArray formatOf(const QByteArray& b) {
    if (b.isEmpty()) throw PictureDecodeError("the picture is empty");
    if (startsWith(b, "\x89PNG\r\n\x1A\n")) return "png";
    if (startsWith(b, "\xFF\xD8\xFF")) return "jpeg";
    if (startsWith(b, "GIF87a") || startsWith(b, "GIF89a")) return "gif";
    if (startsWith(b, "BM") && b.size() >= 26) return "bmp";
    if (startsWith(b, "RIFF") && startsWith(b, "WEBP", 8)) {
        if (!QImageReader::supportedImageFormats().contains("webp"))
            throw PictureDecodeError("WebP pictures cannot be opened on this computer");
        return "webp";
    }
    if (looksLikeSvg(b)) return "svg";
    const char* named = startsWith(b, "II*") || startsWith(b, "MM\0*") ? "TIFF"
                        : startsWith(b, "ftyp", 4)                     ? "HEIF or AVIF"
                        : startsWith(b, "%PDF")                        ? "PDF"
                                                                       : nullptr;
    throw PictureDecodeError(std::string(named ? named : "this kind of data") +
                             " is not an accepted picture format (PNG, JPEG, BMP, GIF, WebP "
                             "or SVG)");
}

void checkSize(QSize size) {
    if (size.width() <= 0 || size.height() <= 0)
        throw PictureDecodeError("the picture's header declares no usable size");
    if (!fitsAllocationLimit(size)) {
        throw PictureDecodeError("the picture is too large: " + sizeText(size) +
                                 " pixels (at most " + std::to_string(kAllocationLimitMb) +
                                 " MB decoded)");
    }
}

QSize wholePixels(QSizeF s) {
    const double w = std::trunc(s.width());
    const double h = std::trunc(s.height());
    if (!(w >= 1 && h >= 1)) throw PictureDecodeError("the SVG picture is smaller than one pixel");
    if (w > 1e6 || h > 1e6) throw PictureDecodeError("the SVG picture is too large to draw");
    return QSize(int(w), int(h));
}

// A plain or "px" length of the root element, kept as a real (the renderer rounds it).
std::optional<double> pixelLength(QStringView text) {
    static const QRegularExpression re(
        QStringLiteral("^\\s*([0-9]*\\.?[0-9]+(?:[eE][-+]?[0-9]+)?)\\s*(px)?\\s*$"));
    const auto m = re.match(text.toString());
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(1).toDouble();
}

// A reader bound to the one decoder of the bytes' format, its header read and checked.
struct Reader {
    QByteArray bytes;
    QBuffer buffer;
    QImageReader reader;
    QSize size;

    Reader(const QByteArray& b, const QByteArray& format) : bytes(b) {
        installAllocationLimit();
        buffer.setBuffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
        reader.setFormat(format);
        reader.setAutoDetectImageFormat(false);  // this decoder or none
        reader.setAutoTransform(false);          // pixels as stored
        // Qt's reader answers a BMP too large, or holding another format's data, with no size.
        if (format == "bmp") checkSize(BmpData::declaredSize(bytes));
        if (!reader.canRead()) {
            throw PictureDecodeError(
                "the " + format.toUpper().toStdString() +
                " picture cannot be read: " + reader.errorString().toStdString());
        }
        size = reader.size();
        checkSize(size);
        // A picture whose data ends early would decode with pixels the reader never wrote.
        PictureData::checkWhole(format, bytes);
    }
};

// An image of the reader's layout and the picture's size with every pixel 0, to decode into:
// a reader that keeps the image it is given (Qt's BMP reader does) leaves no pixel it skips
// to whatever the memory held before. Null when the layout is not known.
QImage blankImage(QSize size, QImage::Format f) {
    if (f == QImage::Format_Invalid || !size.isValid()) return {};
    QImage image(size, f);
    if (image.isNull()) throw PictureDecodeError("no memory for the picture");
    image.fill(0);
    return image;
}

// Layouts a matrix holds as they are: the reader decodes straight into the matrix.
std::optional<int> matTypeOf(QImage::Format f) {
    switch (f) {
        case QImage::Format_Grayscale8:
            return CV_8UC1;
        case QImage::Format_Grayscale16:
            return CV_16UC1;
        case QImage::Format_RGB32:  // B, G, R, 0xFF in memory
        case QImage::Format_ARGB32:
            return CV_8UC4;
        case QImage::Format_RGBX64:  // R, G, B, A of 16 bits
        case QImage::Format_RGBA64:
            return CV_16UC4;
        default:
            return std::nullopt;
    }
}

cv::Mat wrap(const QImage& image, int type) {
    return cv::Mat(image.height(), image.width(), type, const_cast<uchar*>(image.constBits()),
                   std::size_t(image.bytesPerLine()));
}

// Any other image: opaque grey as grey, the rest as 8-bit BGR(X) or BGRA.
Decoded fromImage(const QImage& image) {
    if (!image.hasAlphaChannel() && image.isGrayscale()) {
        const QImage g = image.convertToFormat(QImage::Format_Grayscale8);
        return {wrap(g, CV_8UC1).clone(), true};
    }
    const bool opaque = !image.hasAlphaChannel();
    const QImage c = image.convertToFormat(opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32);
    return {wrap(c, CV_8UC4).clone(), opaque};
}

// 16-bit colour comes in R, G, B order; matrices hold B, G, R.
Decoded finish(cv::Mat mat, QImage::Format f) {
    if (f == QImage::Format_RGBA64 || f == QImage::Format_RGBX64) {
        cv::Mat bgr;
        cv::cvtColor(mat, bgr,
                     f == QImage::Format_RGBA64 ? cv::COLOR_RGBA2BGRA : cv::COLOR_RGBA2BGR);
        return {bgr, f == QImage::Format_RGBX64};
    }
    return {std::move(mat), f != QImage::Format_ARGB32};
}

// Draws the drawing over `into`, on transparent: at scale 1 into the rectangle of `size`, the
// truncated edge clipped.
void drawSvg(const QByteArray& svg, QSizeF size, QImage& into) {
    QSvgRenderer renderer(svgXml(svg));
    if (!renderer.isValid()) throw PictureDecodeError("the SVG picture cannot be read");
    if (into.isNull()) throw PictureDecodeError("no memory for the SVG picture");
    into.fill(Qt::transparent);
    QPainter painter(&into);
    renderer.render(&painter, QRectF(QPointF(0, 0), size));
}

// The drawing drawn straight into its matrix, so that only one copy of it is ever held.
Decoded decodeSvg(const QByteArray& svg, QSizeF size) {
    const QSize pixels = wholePixels(size);
    if (!fitsAllocationLimit(pixels))
        throw PictureDecodeError("the SVG picture is too large to draw");
    cv::Mat mat(pixels.height(), pixels.width(), CV_8UC4);
    QImage into(mat.data, mat.cols, mat.rows, qsizetype(mat.step[0]),
                QImage::Format_ARGB32_Premultiplied);
    drawSvg(svg, size, into);
    for (int y = 0; y < mat.rows; ++y) {
        auto* p = mat.ptr<QRgb>(y);
        for (int x = 0; x < mat.cols; ++x) p[x] = qUnpremultiply(p[x]);
    }
    return {mat, false};
}

constexpr std::int64_t kLimitBytes = std::int64_t(kAllocationLimitMb) * 1024 * 1024;

std::int64_t pixels(QSize s) {
    return std::int64_t(s.width()) * s.height();
}

int be16(const QByteArray& b, qsizetype at) {
    return (uchar(b[at]) << 8) | uchar(b[at + 1]);
}

// What a JPEG decoder does with a picture, from its frame and first scan headers.
struct JpegLayout {
    // Held for the whole picture whatever the output size: a picture in several scans
    // (progressive, or components in scans of their own) keeps every coefficient, two bytes
    // each, until the last scan. One interleaved scan is decoded a few rows at a time.
    std::int64_t wholePictureBytes = 0;
    // The decoder scales while it reads (the sequential and progressive processes).
    bool scales = false;
};

// A layout not read here counts as the costliest: every component at full size, unscaled.
JpegLayout jpegLayout(const QByteArray& b, QSize size) {
    struct Component {
        int h = 1, v = 1;
    };
    std::vector<Component> components;
    bool progressive = false;
    bool scales = false;
    int scanComponents = 0;
    qsizetype i = 2;  // after the start of image
    while (i + 4 <= b.size() && scanComponents == 0) {
        if (uchar(b[i]) != 0xFF) break;
        const uchar marker = uchar(b[i + 1]);
        if (marker == 0xFF) {  // fill
            ++i;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // no length
            i += 2;
            continue;
        }
        const int length = be16(b, i + 2);
        const qsizetype body = i + 4;
        if (length < 2 || body + length - 2 > b.size()) break;
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame && length >= 8) {
            progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
            scales = marker == 0xC0 || marker == 0xC1 || marker == 0xC2 || marker == 0xC9 ||
                     marker == 0xCA;
            const int count = uchar(b[body + 5]);
            components.clear();
            for (int c = 0; c < count && 6 + 3 * c + 3 <= length - 2; ++c) {
                const uchar hv = uchar(b[body + 6 + 3 * c + 1]);
                components.push_back({std::max(1, hv >> 4), std::max(1, hv & 0x0F)});
            }
        } else if (marker == 0xDA && length >= 3) {
            scanComponents = uchar(b[body]);
        }
        i = body + length - 2;
    }
    const bool read = !components.empty() && scanComponents > 0;
    if (read && !progressive && scanComponents >= int(components.size())) return {0, scales};
    if (!read) {
        components.assign(std::max<std::size_t>(components.size(), 4), Component{});
        scales = false;
    }
    int hMax = 1, vMax = 1;
    for (const auto& c : components) {
        hMax = std::max(hMax, c.h);
        vMax = std::max(vMax, c.v);
    }
    auto blocks = [](std::int64_t side, int factor, int maxFactor) {
        const std::int64_t n = (side * factor + 8 * maxFactor - 1) / (8 * maxFactor);
        return (n + factor - 1) / factor * factor;
    };
    std::int64_t total = 0;
    for (const auto& c : components)
        total += blocks(size.width(), c.h, hMax) * blocks(size.height(), c.v, vMax) * 64 * 2;
    return {total, scales};
}

// The largest eighth of the picture (the steps the JPEG decoder scales by while it reads)
// whose decoding and preparation fit the limit; an empty size when none does. Where an eighth
// is no whole number of pixels the decoder gives one more and the reader shrinks it to this,
// holding both for a moment.
QSize jpegPrintSize(const QByteArray& bytes, QSize full) {
    const JpegLayout layout = jpegLayout(bytes, full);
    for (int eighths = 8; eighths >= (layout.scales ? 1 : 8); --eighths) {
        const QSize read(int((std::int64_t(full.width()) * eighths + 7) / 8),
                         int((std::int64_t(full.height()) * eighths + 7) / 8));
        const QSize target(std::max(1, int(std::int64_t(full.width()) * eighths / 8)),
                           std::max(1, int(std::int64_t(full.height()) * eighths / 8)));
        const std::int64_t decoding =
            layout.wholePictureBytes + 4 * pixels(read) + (read == target ? 0 : 4 * pixels(target));
        if (decoding <= kLimitBytes && fitsPreparationLimit(target)) return target;
    }
    return {};
}

// The factor an SVG drawing is drawn at for print: 1, or less so that its preparation fits.
double svgPrintScale(QSizeF intrinsic) {
    const double area = intrinsic.width() * intrinsic.height();
    double scale = std::min(
        1.0, std::sqrt(double(kLimitBytes) / kPreparationBytesPerPixel / std::max(area, 1.0)));
    while (!fitsPreparationLimit(wholePixels(intrinsic * scale))) scale *= 0.999;
    return scale;
}

[[noreturn]] void refusePreparation(QSize size) {
    throw PictureDecodeError("the picture is too large to prepare for print: " + sizeText(size) +
                             " pixels (at most " + std::to_string(kAllocationLimitMb) +
                             " MB for its preparation)");
}

// Bytes a pixel that decoding from this reader layout holds at its peak: the reader's own
// image, the conversions after it, and the BGR copy decode() makes of an opaque colour picture.
// 16-bit, palette, run-length and other layouts take more than the 4 the size limit assumes.
std::int64_t decodingBytesPerPixel(QImage::Format f) {
    switch (f) {
        case QImage::Format_Grayscale8:
            return 1;
        case QImage::Format_Grayscale16:
            return 2;
        case QImage::Format_RGB32:
            return 4 + 3;
        case QImage::Format_ARGB32:
            return 4;
        case QImage::Format_RGBA64:
            return 8 + 8;
        case QImage::Format_RGBX64:
            return 8 + 6;
        default:
            // Read into an image of its own layout, converted to 32 bits and copied out.
            return std::max(1, QImage::toPixelFormat(f).bitsPerPixel() / 8) + 4 + 4;
    }
}

// Bytes a pixel of the matrix a decoding gives, which preparation then works from.
std::int64_t decodedBytesPerPixel(QImage::Format f) {
    switch (f) {
        case QImage::Format_Grayscale8:
            return 1;
        case QImage::Format_Grayscale16:
            return 2;
        case QImage::Format_RGB32:
            return 3;
        case QImage::Format_RGBA64:
            return 8;
        case QImage::Format_RGBX64:
            return 6;
        default:
            return 4;
    }
}

// What decoding the picture at this size costs at its peak, the decoder's own whole-picture
// buffers included.
std::int64_t decodingBytes(const QByteArray& format, const QByteArray& bytes, QImage::Format f,
                           QSize size) {
    std::int64_t total = pixels(size) * decodingBytesPerPixel(f);
    if (format == "jpeg") total += jpegLayout(bytes, size).wholePictureBytes;
    return total;
}

[[noreturn]] void refuseDecoding(QSize size) {
    throw PictureDecodeError("the picture is too large: " + sizeText(size) + " pixels (at most " +
                             std::to_string(kAllocationLimitMb) +
                             " MB decoded, counting its depth and layout)");
}

// A picture decoded as stored must fit the limit with what its decoding really holds.
void checkDecoding(const QByteArray& format, const QByteArray& bytes, QImage::Format f,
                   QSize size) {
    if (decodingBytes(format, bytes, f, size) > kLimitBytes) refuseDecoding(size);
}

// A PNG of a layout read at 8 bits a channel (16-bit, palette, grey below 8 bits).
bool isEightBitPng(const QByteArray& format, QImage::Format f) {
    return format == "png" && PngPixels::readsLayout(f);
}

// What reading such a PNG at this size holds: its 8-bit pixels and the reader's own buffers.
std::int64_t eightBitPngBytes(const PngPixels::Layout& layout, QSize size) {
    return pixels(size) * layout.channels + PngPixels::extraBytes(layout, size);
}

// Its print size: its own where its reading and preparation fit the limit, else the largest,
// aspect kept, that does; it is scaled down while it reads.
QSize eightBitPngPrintSize(const QByteArray& bytes, QSize full) {
    const PngPixels::Layout layout = PngPixels::layoutOf(bytes);
    const double area = double(pixels(full));
    double scale = std::min(1.0, std::sqrt(double(kLimitBytes) / kPreparationBytesPerPixel / area));
    for (; scale > 0; scale *= 0.99) {
        const QSize size(std::max(1, int(full.width() * scale)),
                         std::max(1, int(full.height() * scale)));
        if (fitsPreparationLimit(size) && eightBitPngBytes(layout, size) <= kLimitBytes)
            return size;
        if (size == QSize(1, 1)) break;
    }
    refusePreparation(full);
}

// The print size of a picture other than SVG, its header read.
QSize printSize(const QByteArray& format, const QByteArray& bytes, QSize full, QImage::Format f) {
    if (format == "jpeg") {
        const QSize size = jpegPrintSize(bytes, full);
        if (size.isEmpty()) refusePreparation(full);
        return size;
    }
    if (isEightBitPng(format, f)) return eightBitPngPrintSize(bytes, full);
    // The preparation's own share, beyond the 4 bytes a pixel of decoded picture it counts,
    // comes on top of what this layout decodes to.
    const std::int64_t preparing =
        pixels(full) * (kPreparationBytesPerPixel - 4 + decodedBytesPerPixel(f));
    if (!fitsPreparationLimit(full) || preparing > kLimitBytes ||
        decodingBytes(format, bytes, f, full) > kLimitBytes)
        refusePreparation(full);
    return full;
}

class DecodingRoom {
public:
    static DecodingRoom& instance() {
        static auto* room = new DecodingRoom;
        return *room;
    }
    std::int64_t take(std::int64_t bytes) {
        bytes = std::clamp<std::int64_t>(bytes, 0, kConcurrentDecodingBytes);
        QMutexLocker lock(&mutex_);
        while (free_ < bytes) freed_.wait(&mutex_);
        free_ -= bytes;
        peak_ = std::max<std::int64_t>(peak_, kConcurrentDecodingBytes - free_);
        return bytes;
    }
    std::int64_t peak() {
        QMutexLocker lock(&mutex_);
        return peak_;
    }
    void give(std::int64_t bytes) {
        QMutexLocker lock(&mutex_);
        free_ += bytes;
        freed_.wakeAll();
    }

private:
    QMutex mutex_;
    QWaitCondition freed_;
    std::int64_t free_ = kConcurrentDecodingBytes;
    std::int64_t peak_ = 0;
};

// Room for one decoding, held until it is done.
class RoomFor {
public:
    explicit RoomFor(std::int64_t bytes) : bytes_(DecodingRoom::instance().take(bytes)) {}
    ~RoomFor() { DecodingRoom::instance().give(bytes_); }
    RoomFor(const RoomFor&) = delete;
    RoomFor& operator=(const RoomFor&) = delete;

private:
    std::int64_t bytes_;
};

}  // namespace

qint64 decodingBytesPeak() {
    return DecodingRoom::instance().peak();
}

void installAllocationLimit() {
    static const bool installed = (QImageReader::setAllocationLimit(kAllocationLimitMb), true);
    (void)installed;  // once, so that decoding workers never write it at the same time
}

int maxJpegScans(QSize size) {
    const std::int64_t area = std::max<std::int64_t>(1, pixels(size));
    return int(std::clamp<std::int64_t>(kMaxJpegScanPixels / area, 1, kMaxJpegScans));
}

bool fitsAllocationLimit(QSize size) {
    if (size.width() <= 0 || size.height() <= 0) return false;
    const std::int64_t bytes = std::int64_t(size.width()) * size.height() * 4;
    return bytes <= std::int64_t(kAllocationLimitMb) * 1024 * 1024;
}

bool fitsPreparationLimit(QSize size) {
    if (size.width() <= 0 || size.height() <= 0) return false;
    const std::int64_t bytes =
        std::int64_t(size.width()) * size.height() * kPreparationBytesPerPixel;
    return bytes <= std::int64_t(kAllocationLimitMb) * 1024 * 1024;
}

QSize checkPreparationLimit(const QByteArray& bytes) {
    const QByteArray format = formatOf(bytes);
    if (format == "svg") {
        const QSizeF intrinsic = svgIntrinsicSize(bytes);
        checkSize(wholePixels(intrinsic));
        return wholePixels(intrinsic * svgPrintScale(intrinsic));
    }
    Reader r(bytes, format);
    return printSize(format, bytes, r.size, r.reader.imageFormat());
}

Header probe(const QByteArray& bytes) {
    const QByteArray format = formatOf(bytes);
    if (format == "svg") {
        const QSize size = wholePixels(svgIntrinsicSize(bytes));
        checkSize(size);
        return {format, size};
    }
    Reader r(bytes, format);
    return {format, r.size};
}

Decoded decodeAsRead(const QByteArray& bytes, DecodeFor use) {
    const QByteArray format = formatOf(bytes);
    if (format == "svg") {
        const QSizeF size = svgIntrinsicSize(bytes);
        if (use == DecodeFor::asStored) return decodeSvg(bytes, size);
        checkSize(wholePixels(size));
        return decodeSvg(bytes, size * svgPrintScale(size));
    }
    Reader r(bytes, format);
    const QImage::Format f = r.reader.imageFormat();
    const QSize size = use == DecodeFor::print ? printSize(format, bytes, r.size, f) : r.size;
    if (use == DecodeFor::print && isEightBitPng(format, f)) {
        const RoomFor room(eightBitPngBytes(PngPixels::layoutOf(bytes), size));
        PngPixels::Pixels p = PngPixels::decode(bytes, size);
        return {std::move(p.mat), p.opaque};
    }
    if (use == DecodeFor::asStored) checkDecoding(format, bytes, f, size);
    const RoomFor room(decodingBytes(format, bytes, f, size));
    if (format == "jpeg") return {JpegPixels::decode(bytes, size), true};  // scaled as it reads
    if (const auto type = matTypeOf(f)) {
        // Zeroed, so a pixel the reader does not write is never the heap's leftovers.
        cv::Mat mat(size.height(), size.width(), *type, cv::Scalar::all(0));
        QImage into(mat.data, mat.cols, mat.rows, qsizetype(mat.step[0]), f);
        if (!r.reader.read(&into)) {
            throw PictureDecodeError(
                "the " + format.toUpper().toStdString() +
                " picture cannot be decoded: " + r.reader.errorString().toStdString());
        }
        if (into.constBits() == mat.data) return finish(std::move(mat), f);
        if (into.format() == f && into.size() == size)  // the reader chose its own buffer
            return finish(wrap(into, *type).clone(), f);
        return fromImage(into);
    }
    QImage image = blankImage(size, f);
    if (!r.reader.read(&image)) {
        throw PictureDecodeError(
            "the " + format.toUpper().toStdString() +
            " picture cannot be decoded: " + r.reader.errorString().toStdString());
    }
    return fromImage(image);
}

namespace {

bool is32Bit(QImage::Format f) {
    return f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 ||
           f == QImage::Format_ARGB32_Premultiplied;
}

bool fitsBox(QSize size, QSize box) {
    return !box.isValid() || (size.width() <= box.width() && size.height() <= box.height());
}

// The picture scaled down into the box by pixel areas, straight from its 32-bit pixels: one
// conversion for other layouts, the smaller picture, and no other copy.
QImage scaledInto(QImage image, QSize box) {
    if (fitsBox(image.size(), box)) return image;
    const QSize target = image.size().scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    if (!is32Bit(image.format()))
        image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    QImage out(target, image.format());
    if (image.isNull() || out.isNull()) throw PictureDecodeError("no memory for the picture");
    const cv::Mat from = wrap(image, CV_8UC4);
    cv::Mat into(out.height(), out.width(), CV_8UC4, out.bits(), std::size_t(out.bytesPerLine()));
    cv::resize(from, into, into.size(), 0, 0, cv::INTER_AREA);
    return out;
}

// What scaling a decoded picture of this layout into the box holds beyond its decoding.
std::int64_t scalingBytes(QImage::Format f, QSize size, QSize box) {
    if (fitsBox(size, box)) return 0;
    return (is32Bit(f) ? 0 : 4 * pixels(size)) + 4 * pixels(size.scaled(box, Qt::KeepAspectRatio));
}

// A JPEG read for a box: at the smallest eighth of it (the steps its decoder scales by while
// it reads) that still covers the box's fit, and what its decoder holds for that: its
// whole-picture buffers, the eighth it decodes to, and the reader's shrunk copy where that
// eighth is no whole number of pixels. No size when the picture fits the box already.
struct JpegRead {
    QSize size;
    std::int64_t holds = 0;
};

JpegRead jpegShownRead(const QByteArray& bytes, QSize full, QSize box) {
    if (fitsBox(full, box)) return {};
    const QSize fit = full.scaled(box, Qt::KeepAspectRatio);
    const JpegLayout layout = jpegLayout(bytes, full);
    for (int eighths = layout.scales ? 1 : 8; eighths <= 8; ++eighths) {
        const QSize target(std::max(1, int(std::int64_t(full.width()) * eighths / 8)),
                           std::max(1, int(std::int64_t(full.height()) * eighths / 8)));
        if (eighths < 8 && (target.width() < fit.width() || target.height() < fit.height()))
            continue;
        const QSize read(int((std::int64_t(full.width()) * eighths + 7) / 8),
                         int((std::int64_t(full.height()) * eighths + 7) / 8));
        return {target, layout.wholePictureBytes + 4 * pixels(read) +
                            (read == target ? 0 : 4 * pixels(target))};
    }
    return {};
}

// A matrix of 8-bit grey, BGRX or BGRA as an image, without a copy: the image holds the
// matrix.
QImage imageOf(cv::Mat mat, bool opaque = true) {
    auto* held = new cv::Mat(std::move(mat));
    const QImage::Format f = held->channels() == 1 ? QImage::Format_Grayscale8
                             : opaque              ? QImage::Format_RGB32
                                                   : QImage::Format_ARGB32;
    return QImage(
        held->data, held->cols, held->rows, qsizetype(held->step[0]), f,
        [](void* m) { delete static_cast<cv::Mat*>(m); }, held);
}

// The drawing drawn at its size; the caller holds its room.
QImage drawnSvg(const QByteArray& svg, QSizeF size) {
    const QSize whole = wholePixels(size);
    if (!fitsAllocationLimit(whole))
        throw PictureDecodeError("the SVG picture is too large to draw");
    QImage image(whole, QImage::Format_ARGB32_Premultiplied);
    drawSvg(svg, size, image);
    return image;
}

// The picture decoded for showing, scaled into `box` (when valid) while its room is held.
QImage decodeShown(const QByteArray& bytes, QSize box) {
    const QByteArray format = formatOf(bytes);
    if (format == "svg") {
        const QSizeF size = svgIntrinsicSize(bytes);
        const QSize whole = wholePixels(size);
        checkSize(whole);
        const RoomFor room(4 * pixels(whole) +
                           scalingBytes(QImage::Format_ARGB32_Premultiplied, whole, box));
        return scaledInto(drawnSvg(bytes, size), box);
    }
    Reader r(bytes, format);
    const QImage::Format f = r.reader.imageFormat();
    if (format == "png" && !fitsBox(r.size, box)) {
        // Larger than its box: read at 8 bits a channel, scaled into the box while it reads,
        // whatever its layout; the whole picture is never held.
        const QSize size = r.size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        const std::int64_t holds = eightBitPngBytes(PngPixels::layoutOf(bytes), size);
        if (holds > kLimitBytes) refuseDecoding(r.size);
        const RoomFor room(holds);
        PngPixels::Pixels p = PngPixels::decode(bytes, size);
        return imageOf(std::move(p.mat), p.opaque);
    }
    std::int64_t holds = 0;
    if (const JpegRead read = format == "jpeg" ? jpegShownRead(bytes, r.size, box) : JpegRead();
        read.size.isValid() && read.size != r.size) {
        // A photo larger than its box: the decoder scales while it reads, by eighths.
        holds = read.holds + scalingBytes(f, read.size, box);
        if (holds > kLimitBytes) refuseDecoding(r.size);
        r.reader.setScaledSize(read.size);
    } else {
        checkDecoding(format, bytes, f, r.size);
        holds = decodingBytes(format, bytes, f, r.size) + scalingBytes(f, r.size, box);
    }
    // The decoding and its scaling together stay within the limit.
    if (holds > kLimitBytes) refuseDecoding(r.size);
    const RoomFor room(holds);
    if (format == "jpeg")
        return scaledInto(
            imageOf(JpegPixels::decode(
                bytes, r.reader.scaledSize().isValid() ? r.reader.scaledSize() : r.size)),
            box);
    QImage image = blankImage(r.size, f);
    if (!r.reader.read(&image)) {
        throw PictureDecodeError(
            "the " + format.toUpper().toStdString() +
            " picture cannot be decoded: " + r.reader.errorString().toStdString());
    }
    return scaledInto(std::move(image), box);
}

}  // namespace

QImage decodeImage(const QByteArray& bytes) {
    return decodeShown(bytes, QSize());
}

QImage decodeImageWithin(const QByteArray& bytes, QSize box) {
    return decodeShown(bytes, box.isEmpty() ? QSize() : box);
}

bool isAcceptedFormat(const QByteArray& bytes) {
    try {
        formatOf(bytes);
        return true;
    } catch (const PictureDecodeError&) {
        return false;
    }
}

cv::Mat decode(const QByteArray& bytes, DecodeFor use) {
    Decoded d = decodeAsRead(bytes, use);
    if (d.mat.channels() == 4 && d.opaque) {
        cv::Mat bgr;
        cv::cvtColor(d.mat, bgr, cv::COLOR_BGRA2BGR);
        return bgr;
    }
    return std::move(d.mat);
}

namespace {

QByteArray inflatedSvg(const QByteArray& bytes) {
    if (!startsWith(bytes, "\x1F\x8B")) return bytes;
    z_stream z{};
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK)  // gzip wrapper only
        throw PictureDecodeError("the compressed SVG picture cannot be read");
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    z.avail_in = uInt(bytes.size());
    QByteArray out;
    char chunk[64 * 1024];
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        rc = inflate(&z, Z_NO_FLUSH);
        const qsizetype got = qsizetype(sizeof chunk - z.avail_out);
        if (out.size() + got > kMaxInflatedSvgBytes) {
            inflateEnd(&z);
            throw PictureDecodeError("the compressed SVG picture holds more than " +
                                     std::to_string(kMaxInflatedSvgBytes / (1024 * 1024)) +
                                     " MB of drawing");
        }
        out.append(chunk, got);
        if (rc == Z_BUF_ERROR && z.avail_in == 0) break;  // cut short
    }
    inflateEnd(&z);
    if (rc != Z_STREAM_END) throw PictureDecodeError("the compressed SVG picture is damaged");
    return out;
}

// A picture inside the drawing itself: a data: address holding a raster picture in base64, as
// the renderer reads it (from the last "base64,"). An SVG there would be drawn by the renderer
// again, outside this check, so only raster pictures stay.
bool isInlineRaster(QStringView href) {
    if (!href.startsWith(u"data:")) return false;
    const qsizetype at = href.lastIndexOf(u"base64,");
    if (at < 0) return false;
    const QByteArray head =
        QByteArray::fromBase64(href.mid(at + 7, 128).toLatin1());  // skips line breaks
    return startsWith(head, "\x89PNG\r\n\x1A\n") || startsWith(head, "\xFF\xD8\xFF") ||
           startsWith(head, "GIF8") || startsWith(head, "BM") ||
           (startsWith(head, "RIFF") && startsWith(head, "WEBP", 8));
}

// The local part of a name as written, prefix or not: the renderer reads names without
// namespace processing, so a prefix is no way around the check.
QStringView localName(QStringView qualified) {
    return qualified.mid(qualified.lastIndexOf(u':') + 1);
}

// An element the renderer would fill from outside the drawing: any reference of an image
// element that is not an inline raster picture (a path, relative or absolute, a file: or
// network address). Names are compared without case, more widely than the renderer does.
bool loadsFromOutside(const QXmlStreamReader& xml) {
    if (localName(xml.qualifiedName()).compare(u"image", Qt::CaseInsensitive) != 0) return false;
    for (const auto& a : xml.attributes()) {
        if (localName(a.qualifiedName()).compare(u"href", Qt::CaseInsensitive) == 0 &&
            !isInlineRaster(a.value()))
            return true;
    }
    return false;
}

// One pass over the drawing's tokens as the renderer's reader decodes them, in whatever
// encoding the document declares: true when one of them is left out. With a writer, the kept
// tokens are written to it (UTF-8). Left out: image elements that reference a file, style
// sheets named by processing instructions, and the document type, its entities already
// expanded by the reader within its limit. No recursion.
bool passOver(const QByteArray& xml, QXmlStreamWriter* writer) {
    QXmlStreamReader in(xml);
    // As the renderer reads: an undeclared prefix is no error, and names are kept as written.
    in.setNamespaceProcessing(false);
    bool dropped = false;
    std::int64_t dropping = 0;  // depth inside a dropped element
    while (!in.atEnd()) {
        const auto token = in.readNext();
        if (token == QXmlStreamReader::Invalid) break;
        if (dropping > 0) {
            if (token == QXmlStreamReader::StartElement) ++dropping;
            if (token == QXmlStreamReader::EndElement) --dropping;
            continue;
        }
        switch (token) {
            case QXmlStreamReader::DTD:
            case QXmlStreamReader::EntityReference:
            case QXmlStreamReader::ProcessingInstruction:
                dropped = true;
                continue;
            case QXmlStreamReader::StartElement:
                if (loadsFromOutside(in)) {
                    dropped = true;
                    dropping = 1;
                    continue;
                }
                if (writer) {
                    // Names, prefixes and namespace declarations as written.
                    writer->writeStartElement(in.qualifiedName().toString());
                    for (const auto& a : in.attributes())
                        writer->writeAttribute(a.qualifiedName().toString(), a.value().toString());
                }
                continue;
            case QXmlStreamReader::EndElement:
                if (writer) writer->writeEndElement();
                continue;
            default:
                break;
        }
        if (writer) writer->writeCurrentToken(in);
    }
    if (in.hasError())
        throw PictureDecodeError("the SVG picture cannot be read: " +
                                 in.errorString().toStdString());
    return dropped;
}

// The drawing without what it would load from the user's disk or elsewhere. The decision is
// taken on the decoded document, never on its bytes: an encoding such as UTF-7 writes markup
// with no word of it in plain sight. A drawing with nothing to leave out stays as it is.
QByteArray withoutOutsideResources(const QByteArray& xml) {
    if (!passOver(xml, nullptr)) return xml;
    QByteArray out;
    QXmlStreamWriter writer(&out);
    passOver(xml, &writer);
    return out;
}

}  // namespace

QByteArray svgXml(const QByteArray& bytes) {
    return withoutOutsideResources(inflatedSvg(bytes));
}

QSizeF svgIntrinsicSize(const QByteArray& svg) {
    const QByteArray text = svgXml(svg);
    // The size the root declares is looked at before the renderer parses the whole drawing.
    std::optional<QSizeF> declared;
    QXmlStreamReader xml(text);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement) {
            const auto attrs = xml.attributes();
            const auto w = pixelLength(attrs.value(QLatin1String("width")));
            const auto h = pixelLength(attrs.value(QLatin1String("height")));
            if (w && h) declared = QSizeF(*w, *h);
            break;
        }
    }
    if (declared && (declared->width() > 1e6 || declared->height() > 1e6 ||
                     !fitsAllocationLimit(QSize(std::max(1, int(declared->width())),
                                                std::max(1, int(declared->height())))))) {
        throw PictureDecodeError("the SVG picture is too large to draw");
    }
    QSvgRenderer renderer(text);
    if (!renderer.isValid()) throw PictureDecodeError("the SVG picture cannot be read");
    return declared ? *declared : QSizeF(renderer.defaultSize());
}

QImage renderSvg(const QByteArray& svg, QSizeF size) {
    // A drawing being drawn counts among the decodings running, as a picture being read does.
    const QSize whole = wholePixels(size);
    const RoomFor room(fitsAllocationLimit(whole) ? 4 * pixels(whole) : 0);
    return drawnSvg(svg, size);
}

namespace {

QByteArray write(const QImage& image, const char* format, int quality = -1) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0) writer.setQuality(quality);
    if (!writer.write(image)) {
        throw DitherError(std::string("the picture cannot be encoded: ") +
                          writer.errorString().toStdString());
    }
    return out;
}

QImage view(const cv::Mat& m, QImage::Format f) {
    return QImage(m.data, m.cols, m.rows, qsizetype(m.step[0]), f);
}

}  // namespace

QByteArray encodePng(const cv::Mat& mat, bool fast) {
    // Qt's PNG writer turns quality 80 into deflate level 1.
    const int quality = fast ? 80 : -1;
    cv::Mat rgba;
    switch (mat.type()) {
        case CV_8UC1:
            return write(view(mat, QImage::Format_Grayscale8), "png", quality);
        case CV_8UC3:
            return write(view(mat, QImage::Format_BGR888), "png", quality);
        case CV_8UC4:
            return write(view(mat, QImage::Format_ARGB32), "png", quality);
        case CV_16UC1:
            return write(view(mat, QImage::Format_Grayscale16), "png", quality);
        case CV_16UC3:
            cv::cvtColor(mat, rgba, cv::COLOR_BGR2RGBA);
            return write(view(rgba, QImage::Format_RGBX64), "png", quality);
        case CV_16UC4:
            cv::cvtColor(mat, rgba, cv::COLOR_BGRA2RGBA);
            return write(view(rgba, QImage::Format_RGBA64), "png", quality);
        default:
            throw DitherError("a matrix of " + std::to_string(mat.channels()) +
                              " channel(s) and depth " + std::to_string(mat.depth()) +
                              " has no PNG form");
    }
}

QByteArray encodeJpeg(const cv::Mat& mat) {
    constexpr int kQuality = 95;
    switch (mat.type()) {
        case CV_8UC1:
            return write(view(mat, QImage::Format_Grayscale8), "jpeg", kQuality);
        case CV_8UC3:
            return write(view(mat, QImage::Format_BGR888), "jpeg", kQuality);
        default:
            throw DitherError("only 8-bit grey or BGR matrices have a JPEG form");
    }
}

QByteArray encodeGrayTransparentPng(const cv::Mat& gray) {
    if (gray.type() != CV_8UC1) throw DitherError("a transparent preview needs 8-bit grey");
    QImage image(gray.cols, gray.rows, QImage::Format_ARGB32);
    if (image.isNull()) throw DitherError("no memory for the preview");
    for (int y = 0; y < gray.rows; ++y) {
        const uchar* g = gray.ptr<uchar>(y);
        auto* p = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < gray.cols; ++x)
            p[x] = g[x] == 255 ? 0x00FFFFFFu : 0xFF000000u | (std::uint32_t(g[x]) * 0x010101u);
    }
    return write(image, "png");
}

}  // namespace rj::dithers::PictureCodec
