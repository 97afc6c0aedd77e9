/*
 * Builds raster pages from grey pixels: the input is checked, a header is filled field by field,
 * the pixels are compressed, and the page is stored until a caller asks for its bytes. Those bytes
 * are the header followed by the content; the sync word is separate and has to be written once
 * before the first page. A second group of functions patches headers that are already encoded,
 * finding fields by fixed offsets. Numbers in the header are 32-bit and big-endian.
 */
#include "ribbonjet/pwg/pwg.h"

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace rj::pwg {

namespace {

using F = PwgHeaderStructName;

// Indexed by the enum, like kNames. A field's offset is the sum of the widths before it, and all
// of them add up to kPwgHeaderLength.
constexpr std::array<int, kPwgHeaderFieldCount> kWidths = {
    64, 64, 64, 64, 12, 4,  4, 8,  16, 4, 4, 4, 12, 4, 4, 8, 4, 4,  4, 8, 8,    4,  4,  4,  4,
    4,  4,  4,  4,  4,  16, 4, 28, 4,  4, 4, 4, 4,  4, 4, 4, 4, 20, 4, 4, 1088, 64, 64, 64,
};

const char* const kNames[kPwgHeaderFieldCount] = {
    "pwgRaster",
    "mediaColor",
    "mediaType",
    "printContentOptimize",
    "reserved_256_267",
    "cutMedia",
    "duplex",
    "hwResolution",
    "reserved_284_299",
    "insertSheet",
    "jog",
    "leadingEdge",
    "reserved_312_323",
    "mediaPosition",
    "mediaWeightMetric",
    "reserved_332_339",
    "numCopies",
    "orientation",
    "reserved_348_351",
    "pageSize",
    "reserved_360_367",
    "tumble",
    "width",
    "height",
    "reserved_380_383",
    "bitsPerColor",
    "bitsPerPixel",
    "bytesPerLine",
    "colrorOrder",
    "colorSpace",
    "reserved_404_419",
    "numColors",
    "reserved_424_451",
    "totalPageCount",
    "crossFeedTransform",
    "feedTransform",
    "imageBoxLeft",
    "imageBoxTop",
    "imageBoxRight",
    "imageBoxBottom",
    "alterbatePrimary",
    "printQuality",
    "reserved_488_507",
    "verndorIdentifier",
    "vendorLength",
    "vendorData",
    "reserved_1604_1667",
    "renderingIntent",
    "pageSizeName",
};

// Most significant byte first: 300 becomes 00 00 01 2C.
QByteArray u32(std::initializer_list<std::int64_t> values) {
    QByteArray out;
    for (auto v64 : values) {
        const auto v = static_cast<std::uint32_t>(v64);  // wider numbers keep their low 32 bits
        for (int shift = 24; shift >= 0; shift -= 8) out.append(static_cast<char>(v >> shift));
    }
    return out;
}

// Pads with zero bytes to the field width, so "PwgRaster" is followed by 55 of them; a longer text
// would be cut.
QByteArray text(const char* value, int width) {
    QByteArray out(value);
    out.resize(width, '\0');
    return out;
}

// One line's runs, written at o; gives the end. The caller keeps the repeat byte before it.
char* encodeLine(const std::uint8_t* line, qsizetype n, char* o) {
    // At each position a run of equal bytes is tried first, then a stretch of differing ones. For
    // example 5 5 5 7 8 9 9 gives 02 05 (three fives), FF 07 08 (two literals), 01 09 (two nines).
    qsizetype p = 0;
    while (p < n) {
        const std::uint8_t v = line[p];
        qsizetype r = 1;
        while (p + r < n && r < 128 && line[p + r] == v) ++r;
        // A repeat run covers 2 to 128 bytes, so its code, the length less one, lies between 1 and
        // 127.
        if (r >= 2) {
            *o++ = static_cast<char>(r - 1);
            *o++ = static_cast<char>(v);
            p += r;
            continue;
        }
        // Stops on the first byte of the next equal pair, leaving that pair to start a repeat run,
        // or after 127 steps.
        qsizetype j = p;
        while (j + 1 < n && line[j + 1] != line[j] && j - p < 127) ++j;
        // If the scan reached the line's last byte, that byte joins the literals, so k can be 128;
        // otherwise byte j is left for the next round. Codes run from 255 for two literals down to
        // 129 for 128, and a single byte takes code 0.
        const qsizetype k = j == n - 1 ? n - p : j - p;
        *o++ = k == 1 ? '\0' : static_cast<char>(257 - k);
        std::memcpy(o, line + p, static_cast<size_t>(k));
        o += k;
        p += k;
    }
    return o;
}

}  // namespace

int pwgHeaderFieldWidth(PwgHeaderStructName field) {
    return kWidths[static_cast<int>(field)];
}

// The length is not compared with the field's width here; encodedBytes() checks only the total.
void PwgHeader::set(PwgHeaderStructName field, QByteArray bytes) {
    fields_[static_cast<int>(field)] = std::move(bytes);
}

const QByteArray& PwgHeader::field(PwgHeaderStructName field) const {
    return fields_[static_cast<int>(field)];
}

QByteArray PwgHeader::encodedBytes() const {
    QByteArray out;
    out.reserve(kPwgHeaderLength);
    for (int i = 0; i < kPwgHeaderFieldCount; ++i) {
        // Empty means never set. A field meant to be blank must hold zero bytes, which is why
        // encode() fills them all first.
        if (fields_[i].isEmpty()) {
            throw std::runtime_error(std::string("Missing data for struct: ") + kNames[i]);
        }
        out.append(fields_[i]);
    }
    if (out.size() != kPwgHeaderLength) {
        throw std::runtime_error(
            "Encoded bytes length is not equal to header length: " + std::to_string(out.size()) +
            " != " + std::to_string(kPwgHeaderLength));
    }
    return out;
}

double PwgHeaderEncoder::dotsPerMm(int nominalDpi) {
    if (nominalDpi == 200) return 8;
    if (nominalDpi == 300) return 12;
    // Other resolutions are taken at face value: 600 gives about 23.6 dots per millimetre.
    return nominalDpi / 25.4;
}

// 400 dots at nominal 200 dpi are 50 mm, so 400 * 72 / 203.2 gives 142 points, where a plain 200
// would give 144. A resolution of zero or less gives 0 and avoids the division.
int PwgHeaderEncoder::dotsToPoints(int dots, int dpi) {
    if (dpi <= 0) return 0;
    return int(std::lround(double(dots) * 72 / (dotsPerMm(dpi) * 25.4)));
}

namespace {
// Byte offsets within one header, equal to the sums of kWidths before each field; they must change
// with that table. Each marks the first of two adjacent words, the horizontal value before the
// vertical one.
constexpr qsizetype kResolutionAt = 276;
constexpr qsizetype kPageSizeAt = 352;
constexpr qsizetype kWidthAt = 372;

int readU32(const QByteArray& bytes, qsizetype at) {
    std::uint32_t v = 0;
    // The cast to an unsigned byte matters: a plain char of 0x80 or more may be negative and would
    // set the higher bits.
    for (int i = 0; i < 4; ++i) v = (v << 8) | std::uint8_t(bytes[at + i]);
    return int(v);
}

void writeU32(QByteArray& bytes, qsizetype at, int v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = char(std::uint32_t(v) >> (24 - 8 * i));
}
}  // namespace

int PwgHeaderEncoder::headerResolution(const QByteArray& bytes, qsizetype offset) {
    if (offset < 0 || bytes.size() < offset + kPwgHeaderLength) return 0;
    return readU32(bytes, offset + kResolutionAt);
}

// Computes the page size from the width and height fields, not from the old page size, so
// repeating the call gives the same result. Here dpi is used literally: 400 dots at 200 give 144
// points, unlike dotsToPoints().
bool PwgHeaderEncoder::setResolutionInPoints(QByteArray& bytes, qsizetype offset, int dpi) {
    if (dpi <= 0 || offset < 0 || bytes.size() < offset + kPwgHeaderLength) return false;
    writeU32(bytes, offset + kResolutionAt, dpi);
    writeU32(bytes, offset + kResolutionAt + 4, dpi);
    for (int i = 0; i < 2; ++i) {
        const int dots = readU32(bytes, offset + kWidthAt + 4 * i);
        writeU32(bytes, offset + kPageSizeAt + 4 * i, int(std::lround(dots * 72.0 / dpi)));
    }
    return true;
}

// Converts whatever the field holds, so call it once per header: a second call would take 142
// points for dots and make them 50. A stored resolution of 0 turns the size into 0.
bool PwgHeaderEncoder::pageSizeDotsToPoints(QByteArray& bytes, qsizetype offset) {
    if (offset < 0 || bytes.size() < offset + kPwgHeaderLength) return false;
    auto read = [&](qsizetype at) {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | std::uint8_t(bytes[offset + at + i]);
        return int(v);
    };
    auto write = [&](qsizetype at, int v) {
        for (int i = 0; i < 4; ++i) bytes[offset + at + i] = char(std::uint32_t(v) >> (24 - 8 * i));
    };
    const int xDpi = read(276);
    const int yDpi = read(280);
    write(352, dotsToPoints(read(352), xDpi));
    write(356, dotsToPoints(read(356), yDpi));
    return true;
}

PwgHeader PwgHeaderEncoder::encode(int bytesPerLine, int xDpi, int yDpi, int rows, int columns,
                                   int pageHeightDots, int pageWidthDots, PwgPageSizeUnit unit) {
    PwgHeader h;
    // Zeroes every field at its full width, so the ones not set below still count as present and
    // the total comes out right.
    for (int i = 0; i < kPwgHeaderFieldCount; ++i) {
        h.set(static_cast<F>(i), QByteArray(kWidths[i], '\0'));
    }
    h.set(F::pwgRaster, text("PwgRaster", 64));
    h.set(F::mediaColor, text("white", 64));
    h.set(F::mediaType, text("stationery", 64));
    h.set(F::printContentOptimize, text("auto", 64));
    h.set(F::hwResolution, u32({xDpi, yDpi}));
    h.set(F::mediaWeightMetric, u32({80}));
    h.set(F::numCopies, u32({1}));
    if (unit == PwgPageSizeUnit::points) {
        h.set(F::pageSize,
              u32({dotsToPoints(pageWidthDots, xDpi), dotsToPoints(pageHeightDots, yDpi)}));
    } else {
        h.set(F::pageSize, u32({pageWidthDots, pageHeightDots}));
    }
    h.set(F::width, u32({columns}));
    h.set(F::height, u32({rows}));
    h.set(F::bitsPerColor, u32({8}));
    h.set(F::bitsPerPixel, u32({8}));
    h.set(F::bytesPerLine, u32({bytesPerLine}));
    h.set(F::colorSpace, u32({18}));
    h.set(F::numColors, u32({1}));
    h.set(F::totalPageCount, u32({1}));
    h.set(F::printQuality, u32({4}));
    return h;
}

PwgSgray8Image PwgSgray8ImageEncoder::encodeSgray8Image(const QByteArray& pixels, int lineLength) {
    if (lineLength < 1) throw std::invalid_argument("PWG line length must be at least 1");
    const auto* data = reinterpret_cast<const std::uint8_t*>(pixels.constData());
    const qsizetype total = pixels.size();
    // Rounds up, so a short last line counts: 10 bytes in lines of 4 make 3 lines.
    const qsizetype lines = (total + lineLength - 1) / lineLength;
    // Worst case: a repeat byte per line and a count byte per 127 literal bytes.
    QByteArray out(total + lines * (2 + lineLength / 127 + 1), Qt::Uninitialized);
    char* const base = out.data();
    char* o = base;
    // Where the current group's repeat byte sits in the output; it is rewritten as more equal
    // lines arrive.
    qsizetype groupAt = -1;
    int count = 0;
    const std::uint8_t* previous = nullptr;
    qsizetype previousLength = 0;
    for (qsizetype start = 0; start < total; start += lineLength) {
        const std::uint8_t* line = data + start;
        const qsizetype n = std::min<qsizetype>(lineLength, total - start);
        // Equal lines code alike, so the bytes are compared rather than their codes.
        if (count > 0 && count < 256 && n == previousLength &&
            std::memcmp(line, previous, static_cast<size_t>(n)) == 0) {
            // The byte holds the number of lines less one, so a group ends at 256 lines. 300 equal
            // lines become two groups, with repeat bytes 255 and 43.
            base[groupAt] = static_cast<char>(count++);
            continue;
        }
        groupAt = o - base;
        *o++ = '\0';
        o = encodeLine(line, n, o);
        count = 1;
        // Points into the caller's pixels, which stay alive for the whole call, so no line is
        // copied for the comparison.
        previous = line;
        previousLength = n;
    }
    // The buffer was allocated for the worst case; this cuts it to what was written.
    out.truncate(o - base);
    return {out};
}

// Throws like encodedBytes() when the header is incomplete, as in a default-constructed page;
// toString() does too.
QByteArray PwgPage::encodedPageBytes() const {
    return header.encodedBytes() + content.bytes;
}

QString PwgPage::toString() const {
    return QStringLiteral("PwgPage(header: ") +
           QString::fromLatin1(header.encodedBytes().toHex(' ')) + QStringLiteral(", content: ") +
           QString::number(content.bytes.size()) + QStringLiteral(" bytes)");
}

const QByteArray& Pwg::magicNumber() {
    static const QByteArray sync("RaS2", 4);
    return sync;
}

// The returned reference points into the page vector, so adding another page may invalidate it.
// Bad input throws before anything is stored.
const PwgPage& Pwg::addSgray8Image(const QByteArray& pixels, int bytesPerLine, int xDpi, int yDpi,
                                   int rows, int columns, int pageWidthDots, int pageHeightDots,
                                   PwgPageSizeUnit unit) {
    // Widening rows first keeps the product from overflowing int where qsizetype is 64 bits: 50000
    // x 50000 is 2.5 billion.
    if (rows < 1 || columns < 1 || bytesPerLine != columns ||
        pixels.size() != qsizetype{rows} * columns) {
        throw std::invalid_argument("PWG page needs rows x columns grey pixels, both at least 1");
    }
    PwgPage page;
    // encode() takes the page height before the width, the reverse of this method's own
    // parameters.
    page.header = PwgHeaderEncoder::encode(bytesPerLine, xDpi, yDpi, rows, columns, pageHeightDots,
                                           pageWidthDots, unit);
    page.content = PwgSgray8ImageEncoder::encodeSgray8Image(pixels, columns);
    pages_.push_back(std::move(page));
    return pages_.back();
}

}  // namespace rj::pwg
