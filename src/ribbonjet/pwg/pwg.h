#pragma once
// PWG raster documents of 8-bit grey pages: a 1796-byte header per page, then the pixels
// coded line by line with line repeats and PackBits-style runs.

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

namespace rj::pwg {

// The header fields in file order (the misspelt names are the SDK's own).
enum class PwgHeaderStructName {
    pwgRaster,
    mediaColor,
    mediaType,
    printContentOptimize,
    reserved_256_267,
    cutMedia,
    duplex,
    hwResolution,
    reserved_284_299,
    insertSheet,
    jog,
    leadingEdge,
    reserved_312_323,
    mediaPosition,
    mediaWeightMetric,
    reserved_332_339,
    numCopies,
    orientation,
    reserved_348_351,
    pageSize,
    reserved_360_367,
    tumble,
    width,
    height,
    reserved_380_383,
    bitsPerColor,
    bitsPerPixel,
    bytesPerLine,
    colrorOrder,
    colorSpace,
    reserved_404_419,
    numColors,
    reserved_424_451,
    totalPageCount,
    crossFeedTransform,
    feedTransform,
    imageBoxLeft,
    imageBoxTop,
    imageBoxRight,
    imageBoxBottom,
    alterbatePrimary,
    printQuality,
    reserved_488_507,
    verndorIdentifier,
    vendorLength,
    vendorData,
    reserved_1604_1667,
    renderingIntent,
    pageSizeName,
};

inline constexpr int kPwgHeaderFieldCount = 49;
inline constexpr int kPwgHeaderLength = 1796;

// The width in bytes of each field, in file order.
int pwgHeaderFieldWidth(PwgHeaderStructName field);

class PwgHeader {
public:
    void set(PwgHeaderStructName field, QByteArray bytes);
    const QByteArray& field(PwgHeaderStructName field) const;
    // Throws std::runtime_error for a missing field or a total other than 1796 bytes.
    QByteArray encodedBytes() const;

private:
    std::array<QByteArray, kPwgHeaderFieldCount> fields_;
};

// How the header gives the page size: the label printers take it in dots, the raster format
// itself (and every standard printer) in points, 1/72 inch.
enum class PwgPageSizeUnit { dots, points };

namespace PwgHeaderEncoder {
PwgHeader encode(int bytesPerLine, int xDpi, int yDpi, int rows, int columns, int pageHeightDots,
                 int pageWidthDots, PwgPageSizeUnit unit = PwgPageSizeUnit::dots);
// Dots at dpi as whole points, to the nearest. The label printers' resolutions are named by
// their nominal dpi, 200 for 8 dots/mm and 300 for 12; their true ones (203.2 and 304.8 dpi)
// give the size.
int dotsToPoints(int dots, int dpi);
// Rewrites the page size of the header that starts at offset in bytes from dots to points,
// by the header's own resolution; false when no whole header is there.
bool pageSizeDotsToPoints(QByteArray& bytes, qsizetype offset);
// The true dots per millimetre of a nominal resolution (200 is 8, 300 is 12).
double dotsPerMm(int nominalDpi);
// The cross-feed resolution of the header at offset; 0 when no whole header is there.
int headerResolution(const QByteArray& bytes, qsizetype offset);
// Gives the header at offset the resolution dpi and a page size in points that agrees with
// its width and height in dots there; false when no whole header is there.
bool setResolutionInPoints(QByteArray& bytes, qsizetype offset, int dpi);
}  // namespace PwgHeaderEncoder

struct PwgSgray8Image {
    QByteArray bytes;
};

namespace PwgSgray8ImageEncoder {
// lineLength must be at least 1; a short last line is coded as it stands.
PwgSgray8Image encodeSgray8Image(const QByteArray& pixels, int lineLength);
}  // namespace PwgSgray8ImageEncoder

struct PwgPage {
    PwgHeader header;
    PwgSgray8Image content;
    QByteArray encodedPageBytes() const;
    QString toString() const;
};

class Pwg {
public:
    static const QByteArray& magicNumber();

    // Throws std::invalid_argument unless rows and columns are at least 1 and the pixels
    // are exactly rows x bytesPerLine with bytesPerLine == columns.
    const PwgPage& addSgray8Image(const QByteArray& pixels, int bytesPerLine, int xDpi, int yDpi,
                                  int rows, int columns, int pageWidthDots, int pageHeightDots,
                                  PwgPageSizeUnit unit = PwgPageSizeUnit::dots);
    const std::vector<PwgPage>& pages() const { return pages_; }

private:
    std::vector<PwgPage> pages_;
};

}  // namespace rj::pwg
