// A 4 x 6 inch label at 12 dots/mm built in each language and read back by decoders written
// here from the byte layouts alone: every language must carry the very bitmap it was given.

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "isa_test_support.h"
#include "ribbonjet/isa/colorful/colorful_print_isa.h"
#include "ribbonjet/isa/isa_errors.h"
#include "ribbonjet/isa/tessel/tessel_a4.h"
#include "ribbonjet/isa/tspl/cpcl.h"
#include "ribbonjet/isa/tspl/tspl_old.h"
#include "ribbonjet/isa/vtl/vtl.h"

namespace rj::isa {
namespace {

constexpr int kWidth = 1220;   // 101.6 mm at 12 dots/mm, rounded up
constexpr int kHeight = 1829;  // 152.4 mm
constexpr int kPerRow = (kWidth + 7) / 8;

// A label with large white and black areas, fine stripes and noise, so that every encoding
// path (long runs, raw rows) is taken.
QByteArray label() {
    QByteArray out = test::randomImage(kWidth, kHeight, 46, 30);
    for (int r = 0; r < kHeight; ++r) {
        char* row = out.data() + qsizetype(r) * kPerRow;
        if (r < 300)
            std::memset(row, 0, kPerRow);
        else if (r < 400)
            std::memset(row, 0xFF, kPerRow - 1);
        else if (r < 800)
            std::memset(row, r % 2 ? 0xAA : 0x55, kPerRow - 1);
        row[kPerRow - 1] = char(row[kPerRow - 1] & 0xF0);  // fill bits stay 0
    }
    return out;
}

PrintImageJob labelJob(bool compress) {
    PrintImageJob j;
    j.canvasWidth = kWidth;
    j.canvasHeight = kHeight;
    j.bytes = label();
    j.imageWidth = kWidth;
    j.imageHeight = kHeight;
    j.compress = compress;
    j.dotsPerMM = 12;
    j.setting.speed = 3;
    j.setting.density = 10;
    return j;
}

// The rows of a TSPL job: the BITMAP command's numbers and data.
QByteArray decodeTspl(const QByteArray& job) {
    const qsizetype at = job.indexOf("BITMAP ");
    if (at < 0) return "no BITMAP";
    static const QRegularExpression head(
        QStringLiteral("^BITMAP (-?\\d+),(-?\\d+),(\\d+),(\\d+),([03]),(?:(\\d+),)?"));
    const auto m = head.match(QString::fromLatin1(job.mid(at, 80)));
    if (!m.hasMatch()) return "bad BITMAP";
    const qsizetype dataAt = at + m.capturedLength(0);
    const qsizetype count = m.captured(3).toLongLong() * m.captured(4).toLongLong();
    QByteArray data;
    if (m.captured(5) == QLatin1String("3")) {
        data = test::pythonInflate(job.mid(dataAt, m.captured(6).toLongLong()), 15);
    } else {
        data = job.mid(dataAt, count);
        for (char& c : data) c = char(~c);
    }
    return data;
}

QByteArray decodeCpcl(const QByteArray& job, bool compressed) {
    const qsizetype at = job.indexOf("ZG ");
    static const QRegularExpression head(QStringLiteral("^ZG (\\d+) (\\d+) (-?\\d+) (-?\\d+) "));
    const auto m = head.match(QString::fromLatin1(job.mid(at, 40)));
    if (at < 0 || !m.hasMatch()) return "no ZG";
    const qsizetype lenAt = at + m.capturedLength(0);
    const qsizetype n = (qsizetype(byteAt(job, lenAt)) << 24) | (byteAt(job, lenAt + 1) << 16) |
                        (byteAt(job, lenAt + 2) << 8) | byteAt(job, lenAt + 3);
    QByteArray data = job.mid(lenAt + 4, n);
    if (compressed) return test::pythonInflate(data, 15);
    for (char& c : data) c = char(~c);
    return data;
}

// VTL frames read by their layout: 1A, version, length, group, command, direction, data
// length, data, checksum, A1; then, in version 1, the row records.
struct VtlRead {
    int rate = -1;
    QByteArray rows;  // packed rows as the printer gets them
    int rowBytes = 0;
};

VtlRead decodeVtl(const QByteArray& job, int version, int rowDots) {
    VtlRead out;
    auto frameAt = [&](qsizetype at, QByteArray* data, int* command) {
        const int n = byteAt(job, at + 7) | (byteAt(job, at + 8) << 8);
        *command = byteAt(job, at + 5);
        *data = job.mid(at + 9, n);
        return at + 14 + n;
    };
    QByteArray data;
    int command = 0;
    qsizetype at = frameAt(0, &data, &command);
    if (command != 57) return out;
    out.rate = byteAt(data, 0);
    out.rowBytes = (rowDots + 7) / 8;
    if (version == 2) {
        QByteArray stream;
        while (at < job.size()) {
            at = frameAt(at, &data, &command);
            if (command != 27) return out;
            stream += data.mid(8);
        }
        out.rows = test::pythonInflate(stream, 10);
        return out;
    }
    while (at < job.size()) {
        const int marker = byteAt(job, at++);
        if (marker == 0x16) {
            out.rows += job.mid(at, out.rowBytes);
            at += out.rowBytes;
        } else if (marker == 0x18) {
            std::vector<std::uint8_t> bits;
            while (bits.size() < std::size_t(rowDots)) {
                const int b = byteAt(job, at++);
                bits.insert(bits.end(), std::size_t((b & 0x7F) + 1), std::uint8_t(b >> 7));
            }
            QByteArray row(out.rowBytes, '\0');
            for (std::size_t i = 0; i < bits.size(); ++i) {
                if (bits[i])
                    row[qsizetype(i / 8)] = char(row[qsizetype(i / 8)] | (0x80 >> (i % 8)));
            }
            out.rows += row;
        } else {
            return out;
        }
    }
    return out;
}

// The packed label widened to rows of rowBytes with white dots.
QByteArray widened(const QByteArray& packed, int rowBytes) {
    QByteArray out;
    for (int r = 0; r < kHeight; ++r) {
        out += packed.mid(qsizetype(r) * kPerRow, kPerRow) + QByteArray(rowBytes - kPerRow, '\0');
    }
    return out;
}

TEST(RoundTrip, TsplCarriesTheLabel) {
    for (bool compress : {false, true}) {
        const PrintImageJob j = labelJob(compress);
        EXPECT_EQ(decodeTspl(TSPL().buildPrintImage(j)), j.bytes) << compress;
        EXPECT_EQ(decodeTspl(TSPLOld().buildPrintImage(j)), j.bytes) << compress;
    }
}

TEST(RoundTrip, CpclCarriesTheLabel) {
    for (bool compress : {false, true}) {
        const PrintImageJob j = labelJob(compress);
        EXPECT_EQ(decodeCpcl(CPCL().buildPrintImage(j), compress), j.bytes) << compress;
    }
}

TEST(RoundTrip, VtlCarriesTheLabelInBothVersions) {
    const PrintImageJob j = labelJob(false);
    // 1220 dots are 102 mm at 12 dots/mm: rows of 1224 dots, a whole number of bytes.
    const VtlRead v1 = decodeVtl(VTL::encodeImage(j, VTLVersion::v1), 1, 1224);
    EXPECT_EQ(v1.rows, widened(j.bytes, 153));
    EXPECT_GT(v1.rate, 0);
    EXPECT_LT(v1.rate, 100);
    const VtlRead v2 = decodeVtl(VTL::encodeImage(j, VTLVersion::v2), 2, 1224);
    EXPECT_EQ(v2.rows, widened(j.bytes, 153));
    EXPECT_LT(v2.rate, v1.rate);
}

TEST(RoundTrip, ColourCarriesItsDataUnchanged) {
    const PrintImageJob j = labelJob(false);
    const QByteArray out = ColorfulPrintISA().buildPrintImage(j);
    const qsizetype n = (qsizetype(byteAt(out, 15)) << 24) | (byteAt(out, 16) << 16) |
                        (byteAt(out, 17) << 8) | byteAt(out, 18);
    EXPECT_EQ(out.mid(23, n), j.bytes);
}

TEST(RoundTrip, TesselRefusesBeforeBuildingAnything) {
    EXPECT_THROW(Tessel().buildPrintImage(labelJob(false)), UnsupportedCommandException);
    EXPECT_THROW(TesselA4().buildPrintImage(labelJob(false)), UnsupportedCommandException);
}

}  // namespace
}  // namespace rj::isa
