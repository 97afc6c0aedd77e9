/*
 * Checks the PWG raster writer from the inside out: the run-length code of a single line, the
 * grouping of equal lines, the page header's bytes, and then whole documents. Lines and headers
 * are compared with bytes worked out by hand. The last test hands a stream of several pages to
 * libcups and expects the same pixels back, so the format is also judged by a reader that shares
 * no code with the encoder.
 */
#include "ribbonjet/pwg/pwg.h"

#include <cups/raster.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QRandomGenerator>
#include <QTemporaryFile>
#include <vector>

namespace rj::pwg {
namespace {

// Takes ints so that code bytes above 127 can be written as plain decimal numbers.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) out.append(static_cast<char>(v));
    return out;
}

// The image is a single row as wide as the line, so its code is one repeat byte followed by the
// line's own code.
QByteArray lineCode(const QByteArray& line) {
    const auto image = PwgSgray8ImageEncoder::encodeSgray8Image(line, int(line.size()));
    return image.bytes.mid(1);  // without the repeat byte
}

TEST(PwgLine, RunsFollowTheirLimits) {
    QByteArray alternating;
    // No two neighbours are equal, so the line becomes literal runs, whose first byte is 257 less
    // their length. They hold at most 127 bytes here: 300 is 127 + 127 + 46, giving 130, 130 and
    // 257 - 46 = 211. Three code bytes are added to the 300.
    for (int i = 0; i < 300; ++i) alternating.append(i % 2 ? '\xFF' : '\0');
    const auto alt = lineCode(alternating);
    ASSERT_EQ(alt.size(), 3 + 300);
    EXPECT_EQ(uchar(alt[0]), 130);
    EXPECT_EQ(uchar(alt[1 + 127]), 130);
    EXPECT_EQ(uchar(alt[2 + 254]), 211);
    EXPECT_EQ(alt.mid(3 + 254), alternating.mid(254));

    // A run of equal bytes is its length less one, then the byte, up to 128 at a time: 300 = 128 +
    // 128 + 44 gives 127, 127 and 43.
    EXPECT_EQ(lineCode(QByteArray(300, '\x07')), bytes({127, 7, 127, 7, 43, 7}));

    QByteArray distinct;
    for (int i = 0; i < 129; ++i) distinct.append(char(i));
    const auto d = lineCode(distinct);
    // 129 different bytes split into 127 and 2, each part with a code byte in front: 130 at index
    // 0 and 257 - 2 = 255 at index 128.
    ASSERT_EQ(d.size(), 1 + 127 + 1 + 2);
    EXPECT_EQ(uchar(d[0]), 130);
    EXPECT_EQ(uchar(d[128]), 255);  // the last two bytes as one literal run of 2
    EXPECT_EQ(d.mid(129), distinct.mid(127));

    struct Case {
        QByteArray line;
        QByteArray code;
    };
    // A literal run stops before a pair of equal bytes, so 1 2 3 3 is a literal 1 2 and then a run
    // of two 3s. A lone byte is written as a run of one, with code 0, and not as a literal run.
    const Case cases[] = {
        {bytes({5, 5, 5, 1, 2}), bytes({2, 5, 255, 1, 2})},
        {bytes({5, 5, 5, 1}), bytes({2, 5, 0, 1})},
        {bytes({9}), bytes({0, 9})},
        {bytes({1, 2, 3, 3}), bytes({255, 1, 2, 1, 3})},
        {bytes({1, 2, 2}), bytes({0, 1, 1, 2})},
    };
    for (const auto& c : cases) EXPECT_EQ(lineCode(c.line), c.code) << c.line.toHex().constData();
}

TEST(PwgImage, RepeatedLinesGroupUpTo256) {
    const auto blank = PwgSgray8ImageEncoder::encodeSgray8Image(QByteArray(600 * 10, '\xFF'), 10);
    // The repeat byte is the number of equal lines less one, at most 255. 600 lines make 256 + 256
    // + 88, so 255, 255 and 87, each followed by ten white pixels as 9, 255.
    EXPECT_EQ(blank.bytes, bytes({255, 9, 255, 255, 9, 255, 87, 9, 255}));

    // A short last line, and no pixels at all.
    EXPECT_EQ(PwgSgray8ImageEncoder::encodeSgray8Image(bytes({1, 1, 1, 1, 1}), 2).bytes,
              bytes({1, 1, 1, 0, 0, 1}));
    EXPECT_TRUE(PwgSgray8ImageEncoder::encodeSgray8Image({}, 4).bytes.isEmpty());
}

// The casts to uchar keep bytes above 127 from being sign-extended, which would spoil the higher
// bits.
quint32 be32(const QByteArray& b, int at) {
    return (quint32(uchar(b[at])) << 24) | (quint32(uchar(b[at + 1])) << 16) |
           (quint32(uchar(b[at + 2])) << 8) | uchar(b[at + 3]);
}

TEST(PwgHeaderBytes, FieldsAtTheirOffsets) {
    Pwg doc;
    const auto& page =
        doc.addSgray8Image(QByteArray(320 * 240, '\xFF'), 320, 200, 200, 240, 320, 320, 240);
    const auto h = page.header.encodedBytes();
    ASSERT_EQ(h.size(), 1796);
    // The length of 10 takes in the terminating zero, so the check also shows that the text ends
    // there; the three below count the same way.
    EXPECT_EQ(h.left(10), QByteArray("PwgRaster", 10));
    EXPECT_EQ(h.mid(64, 6), QByteArray("white", 6));
    EXPECT_EQ(h.mid(128, 11), QByteArray("stationery", 11));
    EXPECT_EQ(h.mid(192, 5), QByteArray("auto", 5));
    const std::pair<int, quint32> numbers[] = {
        {276, 200}, {280, 200}, {328, 80},  {340, 1}, {352, 320},
        {356, 240}, {372, 320}, {376, 240}, {384, 8}, {388, 8},
        {392, 320}, {400, 18},  {420, 1},   {452, 1}, {484, 4},
    };
    // Each number is zeroed in a copy once it has been checked. Whatever is left must then be
    // zero, so a value at an offset not in the table makes the test fail.
    QByteArray rest = h;
    for (auto [at, value] : numbers) {
        EXPECT_EQ(be32(h, at), value) << at;
        rest.replace(at, 4, QByteArray(4, '\0'));
    }
    // The first 256 bytes are the four text fields, 64 bytes apart, whose beginnings were compared
    // above.
    rest.replace(0, 256, QByteArray(256, '\0'));
    EXPECT_EQ(rest, QByteArray(1796, '\0'));  // every other byte is zero
    EXPECT_EQ(page.encodedPageBytes(), h + page.content.bytes);
}

// For standard printers the page size is in points, 1/72 inch, by each side's own resolution,
// the true one of the label printers (8 dots/mm is 203.2 dpi, 12 is 304.8): a 50 x 30 mm label
// is 142 x 85 points. A page already laid out in dots is rewritten in place.
TEST(PwgHeaderBytes, PageSizeInPointsForStandardPrinters) {
    struct Case {
        int xDpi, yDpi, widthDots, heightDots;
        quint32 widthPt, heightPt;
    };
    // 200 dpi counts as 8 dots/mm and 300 as 12, while 600 is taken as it stands. 400 dots are 50
    // mm, 141.7 points, so 142; reading 200 literally would give 144. 450 dots at 300 dpi are 37.5
    // mm, 106.3 points, so 106. Width and height use their own resolution, as the 300 x 200 case
    // shows.
    for (const Case c : {Case{200, 200, 400, 240, 142, 85}, Case{200, 200, 320, 240, 113, 85},
                         Case{300, 300, 600, 360, 142, 85}, Case{300, 200, 450, 100, 106, 35},
                         Case{600, 600, 1200, 600, 144, 72}}) {
        SCOPED_TRACE(c.widthDots);
        Pwg doc;
        // The pixel grid is tiny and unrelated to the page size on purpose of the checks: only the
        // size fields may follow widthDots and heightDots.
        const int rows = 2;
        const int cols = 3;
        const auto& page =
            doc.addSgray8Image(QByteArray(rows * cols, '\xFF'), cols, c.xDpi, c.yDpi, rows, cols,
                               c.widthDots, c.heightDots, PwgPageSizeUnit::points);
        const QByteArray h = page.header.encodedBytes();
        EXPECT_EQ(be32(h, 352), c.widthPt);
        EXPECT_EQ(be32(h, 356), c.heightPt);
        EXPECT_EQ(be32(h, 372), quint32(cols));  // the pixels stay in dots

        Pwg dots;
        // The magic number takes the first four bytes of a document, so the first page header
        // begins at 4, the offset passed to the conversion below.
        QByteArray laidOut =
            Pwg::magicNumber() + dots.addSgray8Image(QByteArray(rows * cols, '\xFF'), cols, c.xDpi,
                                                     c.yDpi, rows, cols, c.widthDots, c.heightDots)
                                     .encodedPageBytes();
        EXPECT_EQ(be32(laidOut, 4 + 352), quint32(c.widthDots));
        ASSERT_TRUE(PwgHeaderEncoder::pageSizeDotsToPoints(laidOut, 4));
        // Equality with the page built in points shows that the rewrite changed the page size and
        // no other byte.
        EXPECT_EQ(laidOut, Pwg::magicNumber() + page.encodedPageBytes());
    }
    // 100 bytes cannot hold a header of 1796 after the offset; the function reports that by
    // returning false.
    QByteArray shortBytes(100, '\0');
    EXPECT_FALSE(PwgHeaderEncoder::pageSizeDotsToPoints(shortBytes, 4));
}

TEST(PwgHeaderBytes, MissingFieldIsNamed) {
    PwgHeader h = PwgHeaderEncoder::encode(1, 200, 200, 1, 1, 1, 1);
    // Setting an empty value is how a field comes to be missing.
    h.set(PwgHeaderStructName::tumble, {});
    // The inner try looks at the message and throws again, so the outer check still sees the
    // exception; if nothing were thrown, the outer check would fail.
    EXPECT_THROW(
        {
            try {
                h.encodedBytes();
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Missing data for struct: tumble");
                throw;
            }
        },
        std::runtime_error);
    // A value of the wrong length is refused as well, since it would shift the fields that follow
    // it.
    h.set(PwgHeaderStructName::tumble, QByteArray(5, '\0'));
    EXPECT_THROW(h.encodedBytes(), std::runtime_error);
}

TEST(PwgDocument, PagesNeedExactPixels) {
    Pwg doc;
    // Three ways to be refused: 5 bytes where 3 rows of 2 need 6, a page without pixels, and 6
    // bytes whose line width of 3 disagrees with 2 columns. A refused page must not stay in the
    // document.
    EXPECT_THROW(doc.addSgray8Image(QByteArray(5, 0), 2, 200, 200, 3, 2, 2, 3),
                 std::invalid_argument);
    EXPECT_THROW(doc.addSgray8Image({}, 0, 200, 200, 0, 0, 1, 1), std::invalid_argument);
    EXPECT_THROW(doc.addSgray8Image(QByteArray(6, 0), 3, 200, 200, 3, 2, 2, 3),
                 std::invalid_argument);
    EXPECT_TRUE(doc.pages().empty());
    EXPECT_EQ(Pwg::magicNumber(), QByteArray("RaS2"));
}

struct Picture {
    int rows, columns;
    QByteArray pixels;
};

// Shapes that strain different parts of the encoder: a single pixel, blocks seven rows high whose
// equal lines group, noise full of literal runs, and 600 equal lines that need more than one
// group.
std::vector<Picture> pictures() {
    std::vector<Picture> out;
    out.push_back({1, 1, QByteArray(1, '\x80')});
    QByteArray text(120 * 97, '\xFF');  // text-like: black strokes on white
    for (int r = 20; r < 90; ++r) {
        for (int c = 10; c < 87; ++c) {
            if ((r / 7 + c / 5) % 3 == 0) text[r * 97 + c] = 0;
        }
    }
    out.push_back({120, 97, text});
    QByteArray noise(300 * 257, 0);
    auto* rng = QRandomGenerator::global();
    // The noise differs from run to run, so a failure here may not come back with the next run.
    for (auto& b : noise) b = static_cast<char>(rng->bounded(256));
    for (int r = 100; r < 200; ++r) {  // repeated lines beyond 256 in a group
        for (int c = 0; c < 257; ++c) noise[r * 257 + c] = char(c % 4 == 0 ? 0 : 255);
    }
    out.push_back({300, 257, noise});
    out.push_back({600, 8, QByteArray(600 * 8, '\0')});
    return out;
}

TEST(PwgDocument, LibcupsReadsOurPagesBack) {
    Pwg doc;
    const auto pics = pictures();
    QByteArray stream = Pwg::magicNumber();
    for (const auto& p : pics) {
        stream +=
            doc.addSgray8Image(p.pixels, p.columns, 300, 300, p.rows, p.columns, p.columns, p.rows)
                .encodedPageBytes();
    }
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    ASSERT_EQ(file.write(stream), stream.size());
    // The file is opened a second time below, and that descriptor sees only what has left Qt's
    // buffer.
    file.flush();
    const int fd = ::open(file.fileName().toLocal8Bit().constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_READ);
    ASSERT_NE(raster, nullptr);
    // The reader is sequential: the lines of a page have to be read in full before the next
    // header, and the pages come in the order they were added.
    for (const auto& p : pics) {
        cups_page_header2_t header;
        ASSERT_TRUE(cupsRasterReadHeader2(raster, &header));
        EXPECT_EQ(int(header.cupsWidth), p.columns);
        EXPECT_EQ(int(header.cupsHeight), p.rows);
        EXPECT_EQ(header.cupsColorSpace, CUPS_CSPACE_SW);
        EXPECT_EQ(header.cupsBitsPerPixel, 8u);
        EXPECT_EQ(header.HWResolution[0], 300u);
        // Filled with a value other than black or white, so a row that was never written would
        // show in the comparison.
        QByteArray read(p.rows * p.columns, '\x55');
        for (int r = 0; r < p.rows; ++r) {
            ASSERT_EQ(cupsRasterReadPixels(
                          raster, reinterpret_cast<unsigned char*>(read.data()) + r * p.columns,
                          unsigned(p.columns)),
                      unsigned(p.columns));
        }
        EXPECT_EQ(read, p.pixels) << p.rows << "x" << p.columns;
    }
    cups_page_header2_t header;
    // No header may follow the last page; leftover bytes that read as one would fail here.
    EXPECT_FALSE(cupsRasterReadHeader2(raster, &header));
    // Closing the raster stream does not close the descriptor it was given, so that is closed
    // separately afterwards.
    cupsRasterClose(raster);
    ::close(fd);
}

}  // namespace
}  // namespace rj::pwg
