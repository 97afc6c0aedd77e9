#pragma once
// Pictures made in the test that ask a decoder for more work or memory than their size says:
// a progressive JPEG followed by any number of empty scans, and large PNGs of any depth and
// layout written row by row (a few kilobytes however many pixels they hold).

#include <gtest/gtest.h>
#include <zlib.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QtEndian>
#include <cstring>
#include <functional>
#include <vector>

namespace qm::test::pictures {

// `small` written as a progressive JPEG, then `extraScans` scans of the first component's DC
// coefficients with no data before its end: each one makes the decoder walk every block again.
inline QByteArray jpegWithEmptyScans(const QImage& small, int extraScans) {
    QByteArray jpg;
    QBuffer buffer(&jpg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    EXPECT_TRUE(writer.write(small));
    const qsizetype sof = jpg.indexOf("\xFF\xC2");
    EXPECT_GT(sof, 0);
    EXPECT_TRUE(jpg.endsWith("\xFF\xD9"));
    const char component = jpg[sof + 10];
    // Start of scan: one component, tables 0, DC only (Ss = Se = 0), no approximation.
    QByteArray scan("\xFF\xDA\x00\x08\x01", 5);
    scan += component;
    scan += QByteArray(4, '\0');
    QByteArray scans;
    scans.reserve(scan.size() * extraScans);
    for (int i = 0; i < extraScans; ++i) scans += scan;
    jpg.insert(jpg.size() - 2, scans);
    return jpg;
}

inline void putPngChunk(QByteArray& png, const char* type, const QByteArray& body) {
    QByteArray chunk(8, '\0');
    qToBigEndian(quint32(body.size()), chunk.data());
    std::memcpy(chunk.data() + 4, type, 4);
    chunk += body;
    const quint32 crc =
        quint32(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(chunk.constData() + 4),
                      uInt(chunk.size() - 4)));
    QByteArray tail(4, '\0');
    qToBigEndian(crc, tail.data());
    png += chunk + tail;
}

// A PNG of w x h, `depth` bits a sample, PNG colour type `colourType` (0 grey, 2 colour,
// 3 palette, 4 grey and alpha, 6 colour and alpha), each row's samples written by `row` (big
// endian, as the file holds them); `palette` as RGB triples for type 3.
inline QByteArray streamedPng(quint32 w, quint32 h, int depth, int colourType,
                              const std::function<void(quint32 y, uchar* samples)>& row,
                              const QByteArray& palette = {}) {
    const int channels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
    const std::size_t rowBytes = std::size_t(w) * channels * depth / 8;
    QByteArray png("\x89PNG\r\n\x1A\n", 8);
    QByteArray header(13, '\0');
    qToBigEndian(w, header.data());
    qToBigEndian(h, header.data() + 4);
    header[8] = char(depth);
    header[9] = char(colourType);
    putPngChunk(png, "IHDR", header);
    if (!palette.isEmpty()) putPngChunk(png, "PLTE", palette);
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, 1), Z_OK);
    std::vector<uchar> line(rowBytes + 1);
    std::vector<uchar> out(1 << 16);
    QByteArray data;
    for (quint32 y = 0; y <= h; ++y) {
        const bool last = y == h;
        if (!last) {
            line[0] = 0;  // no filter
            row(y, line.data() + 1);
        }
        z.next_in = last ? nullptr : line.data();
        z.avail_in = last ? 0 : uInt(line.size());
        int rc = Z_OK;
        do {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            rc = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            data.append(reinterpret_cast<const char*>(out.data()),
                        qsizetype(out.size() - z.avail_out));
        } while (z.avail_out == 0 || (last && rc != Z_STREAM_END));
    }
    deflateEnd(&z);
    putPngChunk(png, "IDAT", data);
    putPngChunk(png, "IEND", {});
    return png;
}

}  // namespace qm::test::pictures
