#include "ribbonjet/dithers/codec/picture_data.h"

#include <cstdint>
#include <string>

#include "ribbonjet/dithers/codec/bmp_data.h"
#include "ribbonjet/dithers/codec/picture_codec.h"

namespace rj::dithers::PictureData {

namespace {

std::uint32_t byteAt(const QByteArray& b, std::int64_t at) {
    return std::uint8_t(b[qsizetype(at)]);
}

std::uint32_t bigEndian32(const QByteArray& b, std::int64_t at) {
    return byteAt(b, at) << 24 | byteAt(b, at + 1) << 16 | byteAt(b, at + 2) << 8 |
           byteAt(b, at + 3);
}

std::uint32_t littleEndian32(const QByteArray& b, std::int64_t at) {
    return byteAt(b, at) | byteAt(b, at + 1) << 8 | byteAt(b, at + 2) << 16 |
           byteAt(b, at + 3) << 24;
}

// Chunks of length, type, data and check, up to the end chunk.
void checkPng(const QByteArray& b) {
    const std::int64_t n = b.size();
    std::int64_t at = 8;
    while (at < n) {
        if (n - at < 8) endsEarly("PNG", "a chunk's head is cut off");
        const std::int64_t length = bigEndian32(b, at);
        if (length > 0x7FFFFFFF) return;  // damage, not an end
        const std::string type = b.mid(qsizetype(at + 4), 4).toStdString();
        const std::int64_t held = n - at - 12;
        if (held < length)
            endsEarly("PNG", "its " + type + " chunk holds " + std::to_string(held < 0 ? 0 : held) +
                                 " of its " + std::to_string(length) + " bytes");
        if (type == "IEND") return;
        at += 12 + length;
    }
    endsEarly("PNG", "it stops before its end chunk");
}

// Blocks after the screen's head and colours: extensions and images, each of sub-blocks that
// end in an empty one. The first image is what is decoded.
void checkGif(const QByteArray& b) {
    const std::int64_t n = b.size();
    if (n < 13) endsEarly("GIF", "its header is cut off");
    const auto colours = [&](std::uint32_t flags) {
        return (flags & 0x80) ? std::int64_t(3) << ((flags & 7) + 1) : 0;
    };
    std::int64_t at = 13 + colours(byteAt(b, 10));
    const auto subBlocks = [&] {
        for (;;) {
            if (at >= n) endsEarly("GIF", "its first image stops before its end");
            const std::int64_t length = byteAt(b, at);
            at += 1 + length;
            if (length == 0) return;
        }
    };
    for (;;) {
        if (at >= n) endsEarly("GIF", "it stops before its first image");
        switch (byteAt(b, at)) {
            case 0x21:  // an extension: its label, then its sub-blocks
                at += 2;
                subBlocks();
                break;
            case 0x2C:  // the image: its head, its colours, the code size, its sub-blocks
                if (n - at < 10) endsEarly("GIF", "its first image's head is cut off");
                at += 10 + colours(byteAt(b, at + 9)) + 1;
                subBlocks();
                return;
            default:  // the end, or damage: the decoder's to judge
                return;
        }
    }
}

// The RIFF head says how many bytes follow it.
void checkWebp(const QByteArray& b) {
    if (b.size() < 12) endsEarly("WebP", "its header is cut off");
    const std::int64_t declared = std::int64_t(littleEndian32(b, 4)) + 8;
    if (b.size() < declared)
        endsEarly("WebP", "it holds " + std::to_string(b.size()) + " of the " +
                              std::to_string(declared) + " bytes its header declares");
}

}  // namespace

void endsEarly(const char* kind, const std::string& why) {
    throw PictureDecodeError("the " + std::string(kind) + " picture's data ends early: " + why);
}

void checkWhole(const QByteArray& format, const QByteArray& bytes) {
    if (format == "bmp") BmpData::checkWhole(bytes);
    if (format == "png") checkPng(bytes);
    if (format == "gif") checkGif(bytes);
    if (format == "webp") checkWebp(bytes);
}

}  // namespace rj::dithers::PictureData
