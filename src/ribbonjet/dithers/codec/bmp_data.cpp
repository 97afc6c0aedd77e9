#include "ribbonjet/dithers/codec/bmp_data.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ribbonjet/dithers/codec/picture_codec.h"
#include "ribbonjet/dithers/codec/picture_data.h"

namespace rj::dithers::BmpData {

namespace {

constexpr std::int64_t kFileHeader = 14;
constexpr std::int64_t kCoreHeader = 12;  // the oldest header: 16-bit sizes, 3-byte colours
constexpr std::int64_t kV4Header = 108;   // headers from here on carry their masks
enum Compression : std::uint32_t {
    rgb = 0,
    rle8 = 1,
    rle4 = 2,
    bitfields = 3,
    jpeg = 4,
    png = 5,
    alphaBitfields = 6
};

std::uint32_t le(const QByteArray& b, std::int64_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | std::uint8_t(b[qsizetype(at + i)]);
    return v;
}

[[noreturn]] void endsEarly(std::int64_t held, std::int64_t needed) {
    PictureData::endsEarly("BMP", "it holds " + std::to_string(std::max<std::int64_t>(held, 0)) +
                                      " of the " + std::to_string(needed) + " bytes of its pixels");
}

[[noreturn]] void runsEndEarly() {
    PictureData::endsEarly("BMP", "its runs stop before the end of the picture");
}

// Walks the runs from `at` as the reader does, counting only bytes: complete when the runs
// reach the picture's end marker or its last row within the bytes.
void checkRuns(const QByteArray& b, std::int64_t at, std::int64_t height, bool fourBits) {
    const std::int64_t n = b.size();
    std::int64_t y = 0;
    auto next = [&]() -> int {
        if (at >= n) runsEndEarly();
        return std::uint8_t(b[qsizetype(at++)]);
    };
    while (y < height) {
        const int count = next();
        if (count != 0) {
            next();  // the colour (or two) the run repeats
            continue;
        }
        const int code = next();
        if (code == 0) {  // end of line
            ++y;
        } else if (code == 1) {  // end of picture: the rest is skipped
            return;
        } else if (code == 2) {  // a jump right and down
            next();
            y += next();
        } else {  // `code` pixels as they are, padded to a whole word
            const std::int64_t bytes = fourBits ? (code + 1) / 2 : code;
            at += bytes + (bytes & 1);
            if (at > n) runsEndEarly();
        }
    }
}

}  // namespace

QSize declaredSize(const QByteArray& b) {
    const std::int64_t n = b.size();
    if (n < kFileHeader + 4) throw PictureDecodeError("the BMP picture's header ends early");
    const std::int64_t headerSize = le(b, kFileHeader, 4);
    const bool core = headerSize == kCoreHeader;
    if (n < kFileHeader + (core ? kCoreHeader : 40))
        throw PictureDecodeError("the BMP picture's header ends early");
    if (!core && (le(b, 30, 4) == jpeg || le(b, 30, 4) == png))
        throw PictureDecodeError(std::string("the BMP picture holds ") +
                                 (le(b, 30, 4) == jpeg ? "JPEG" : "PNG") +
                                 " data, which is not read inside a BMP; open it as a " +
                                 (le(b, 30, 4) == jpeg ? "JPEG" : "PNG") + " picture instead");
    const std::int64_t width =
        core ? std::int64_t(std::int16_t(le(b, 18, 2))) : std::int64_t(std::int32_t(le(b, 18, 4)));
    const std::int64_t height = std::abs(core ? std::int64_t(std::int16_t(le(b, 20, 2)))
                                              : std::int64_t(std::int32_t(le(b, 22, 4))));
    const auto side = [](std::int64_t v) { return int(std::min<std::int64_t>(v, INT32_MAX)); };
    return QSize(side(width), side(height));
}

void checkWhole(const QByteArray& b) {
    const std::int64_t n = b.size();
    if (n < kFileHeader + 4) endsEarly(0, 1);
    const std::int64_t headerSize = le(b, kFileHeader, 4);
    const bool core = headerSize == kCoreHeader;
    if (n < kFileHeader + (core ? kCoreHeader : 40))
        throw PictureDecodeError("the BMP picture's header ends early");
    // Signed sizes, of 16 bits in the oldest header, 32 in later ones; a negative height
    // stands for rows top down.
    const std::int64_t width =
        core ? std::int64_t(std::int16_t(le(b, 18, 2))) : std::int64_t(std::int32_t(le(b, 18, 4)));
    const std::int64_t rawHeight =
        core ? std::int64_t(std::int16_t(le(b, 20, 2))) : std::int64_t(std::int32_t(le(b, 22, 4)));
    const int bits = int(le(b, core ? 24 : 28, 2));
    const std::uint32_t compression = core ? rgb : le(b, 30, 4);
    const std::int64_t usedColours = core ? 0 : le(b, 46, 4);
    const std::int64_t height = std::abs(rawHeight);
    if (width <= 0 || height <= 0)
        throw PictureDecodeError("the BMP picture's header declares no usable size");

    // Where the pixels start: the declared offset, or past the masks and colours if it points
    // into them, as the reader takes it.
    std::int64_t tables = kFileHeader + headerSize;
    const bool masks = compression == bitfields || compression == alphaBitfields;
    if (masks && headerSize < kV4Header && (bits == 16 || bits == 32))
        tables += compression == alphaBitfields ? 16 : 12;
    if (bits <= 8)
        tables += (usedColours ? usedColours : (std::int64_t(1) << bits)) * (core ? 3 : 4);
    const std::int64_t start = std::max<std::int64_t>(le(b, 10, 4), tables);

    if (compression == rle8 || compression == rle4) {
        checkRuns(b, start, height, compression == rle4);
        return;
    }
    const std::int64_t stride = (width * bits + 31) / 32 * 4;
    const std::int64_t needed = stride * height;
    if (n - start < needed) endsEarly(n - start, needed);
}

}  // namespace rj::dithers::BmpData
