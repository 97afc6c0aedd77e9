#pragma once
// What the program and its PDF engine process say to each other over their socket pair: one
// frame per request and one per answer, a 32-bit length (little-endian) then the body in
// QDataStream form, an operation code first. Shared by both sides; header only, Qt Core and POSIX
// sockets only, so that the engine program builds without the rest of the library.

#include <sys/socket.h>

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "foundation/process/child_side.h"

namespace rj::dithers::pdf_engine {

// The engine program's name; it is installed beside the program.
inline constexpr const char* kProgramName = "quillmark_pdf_engine";
// The descriptor the engine reads its requests from and writes its answers to.
inline constexpr int kChannelFd = qm::child::kChannelFd;
// No answer is larger: a page drawn at a size of the caller's is at most 16 megapixels, three
// bytes each when raw.
inline constexpr std::uint32_t kMaxFrameBytes = 64u * 1024 * 1024;

// Writes the whole frame; a closed peer is a false return, never SIGPIPE.
inline bool sendAll(int fd, const QByteArray& bytes) {
    return qm::child::sendAll(fd, bytes.constData(), std::size_t(bytes.size()));
}

enum class Op : quint8 {
    open = 1,      // path, has password, password -> open status, page count; failed when refused
    page = 2,      // index -> PNG, width, height, page points, engine milliseconds
    close = 3,     // -> nothing
    pageAt = 4,    // index, pixel size, part -> as page (a print drawn at the printer's
                   // resolution); a part that is not null is the only rectangle drawn
    pixelsAt = 5,  // index, pixel size, part, colour, exact -> raw rows, width, height,
                   // channels, page points, engine milliseconds: as pageAt, on white, without
                   // an encoding; grey (one byte a pixel, weighed as the program weighs colour)
                   // or, with colour, blue, green and red. With exact, a part of any size is
                   // drawn at exactly the page's scale
};

// The answer's first field.
enum class Status : quint8 {
    ok = 0,
    failed = 1,  // then a message
};

// The outcome of an open, numbered as the engine's own error values.
enum class OpenStatus : qint32 {
    opened = 0,
    unknown = 1,
    dataNotYetAvailable = 2,
    fileNotFound = 3,
    invalidFileFormat = 4,
    incorrectPassword = 5,
    unsupportedSecurityScheme = 6,
};

inline constexpr double kDpi = 300;
inline constexpr double kMaxSide = 2000;

// The pixel size of a page at 300 dots per inch, capped to 2000 x 2000 with the aspect ratio
// kept; never enlarged. Real numbers.
inline QSizeF renderSize(QSizeF pagePoints) {
    const double w = pagePoints.width() / 72 * kDpi;
    const double h = pagePoints.height() / 72 * kDpi;
    if (w > kMaxSide) {
        const double scaledH = h * kMaxSide / w;
        if (scaledH <= kMaxSide) return QSizeF(kMaxSide, scaledH);
    } else if (h <= kMaxSide) {
        return QSizeF(w, h);
    }
    return QSizeF(w * kMaxSide / h, kMaxSide);
}

// renderSize in whole pixels (rounded, at least 1).
inline QSize renderPixels(QSizeF pagePoints) {
    const QSizeF size = renderSize(pagePoints);
    return QSize(std::max(1, int(std::lround(size.width()))),
                 std::max(1, int(std::lround(size.height()))));
}

// A page drawn at a size of the caller's: at most this many pixels, and this long a side, so
// that its answer stays within a frame and the engine within its memory.
inline constexpr double kMaxPrintPixels = 16e6;
inline constexpr int kMaxPrintSide = 8000;

// A part is drawn of a page at most this long a side (the engine places it in single-precision
// coordinates, still within a sixteenth of a pixel there); the part itself is within the
// bounds above.
inline constexpr int kMaxPartPageSide = 1000000;

// The size asked for, shrunk with its aspect ratio kept until it is within both bounds; at
// least 1 a side.
inline QSize boundedPrintPixels(QSize wanted) {
    double w = std::max(1, wanted.width());
    double h = std::max(1, wanted.height());
    const double scale =
        std::min({1.0, kMaxPrintSide / w, kMaxPrintSide / h, std::sqrt(kMaxPrintPixels / (w * h))});
    return QSize(std::max(1, int(std::floor(w * scale))), std::max(1, int(std::floor(h * scale))));
}

// A body built field by field.
class Writer {
public:
    Writer() : stream_(&body_, QIODevice::WriteOnly) { stream_.setVersion(QDataStream::Qt_6_4); }
    template <class T>
    Writer& operator<<(const T& value) {
        stream_ << value;
        return *this;
    }
    Writer& operator<<(Op op) { return *this << quint8(op); }
    Writer& operator<<(Status status) { return *this << quint8(status); }
    // The body with its length in front.
    QByteArray frame() const {
        QByteArray out(4, '\0');
        const auto n = std::uint32_t(body_.size());
        for (int k = 0; k < 4; ++k) out[k] = char((n >> (8 * k)) & 0xff);
        return out + body_;
    }

private:
    QByteArray body_;
    QDataStream stream_;
};

// A body read field by field; ok() turns false at the first field that is missing.
class Reader {
public:
    explicit Reader(const QByteArray& body) : body_(body), stream_(body_) {
        stream_.setVersion(QDataStream::Qt_6_4);
    }
    template <class T>
    Reader& operator>>(T& value) {
        stream_ >> value;
        return *this;
    }
    bool ok() const { return stream_.status() == QDataStream::Ok; }

private:
    QByteArray body_;
    QDataStream stream_;
};

// The length a frame header announces.
inline std::uint32_t frameLength(const unsigned char header[4]) {
    return std::uint32_t(header[0]) | (std::uint32_t(header[1]) << 8) |
           (std::uint32_t(header[2]) << 16) | (std::uint32_t(header[3]) << 24);
}

}  // namespace rj::dithers::pdf_engine
