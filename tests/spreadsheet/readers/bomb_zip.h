/*
 * Builds ZIP archives in memory whose entries unpack to much more than they store, for testing
 * readers against such input. bombZip compresses the three parts of each BombEntry once, repeats
 * the middle one as bytes, and works out the checksum and size without ever holding the unpacked
 * data. Local headers and data go to the file as the entries are visited, while the central
 * directory is gathered aside and appended last.
 */
#pragma once
// Archives whose entries inflate to far more than they hold: a deflate block of a repeated
// chunk, flushed so that it can be repeated as is, written with Zip64 sizes by hand.

#include <zlib.h>

#include <QByteArray>
#include <cstdint>
#include <string>
#include <vector>

#include "xls_writer.h"

namespace qm::sheets::test {

// The unpacked entry is prefix, then chunk repeated repeats times, then suffix. With repeats 0
// just the prefix and suffix remain.
struct BombEntry {
    std::string name;
    QByteArray prefix;
    QByteArray chunk;
    std::int64_t repeats = 0;
    QByteArray suffix;
};

namespace detail {
inline QByteArray deflatePart(z_stream& z, const QByteArray& in, int flush) {
    // Room for the worst case plus the flush marker, so that one deflate call can take all the
    // input; the unused end is cut off below.
    QByteArray out(int(compressBound(uLong(in.size())) + 64), 0);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    z.avail_in = uInt(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, flush);
    out.resize(out.size() - int(z.avail_out));
    return out;
}
inline QByteArray le64(std::uint64_t v) {
    return le32(std::uint32_t(v)) + le32(std::uint32_t(v >> 32));
}
}  // namespace detail

inline QByteArray bombZip(const std::vector<BombEntry>& entries) {
    QByteArray file, central;
    for (const BombEntry& e : entries) {
        z_stream z{};
        // Negative window bits give raw deflate data without the zlib header and checksum, as ZIP
        // entries need.
        deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
        const QByteArray head = detail::deflatePart(z, e.prefix, Z_FULL_FLUSH);
        // A full flush ends on a byte boundary and forgets earlier data. The block therefore
        // refers to nothing before it and can be copied any number of times.
        const QByteArray block = detail::deflatePart(z, e.chunk, Z_FULL_FLUSH);
        // Only this part carries the end-of-stream mark, so it must come last.
        const QByteArray tail = detail::deflatePart(z, e.suffix, Z_FINISH);
        deflateEnd(&z);
        QByteArray data = head;
        for (std::int64_t i = 0; i < e.repeats; ++i) data += block;
        data += tail;
        const auto crcOf = [](const QByteArray& b) {
            return crc32(0, reinterpret_cast<const Bytef*>(b.constData()), uInt(b.size()));
        };
        uLong crc = crcOf(e.prefix);
        // The chunk's CRC repeated by doubling: crc(n chunks) from crc(n/2 chunks).
        uLong chunkCrc = crcOf(e.chunk), runCrc = 0;
        std::int64_t chunkLen = e.chunk.size(), runLen = 0;
        // Walks the bits of repeats. For 5, binary 101, it adds one chunk, skips two and adds
        // four, so runLen ends at five chunks after three steps.
        for (std::int64_t n = e.repeats; n > 0; n >>= 1) {
            if (n & 1) {
                runCrc = crc32_combine64(runCrc, chunkCrc, chunkLen);
                runLen += chunkLen;
            }
            chunkCrc = crc32_combine64(chunkCrc, chunkCrc, chunkLen);
            chunkLen *= 2;
        }
        crc = crc32_combine64(crc, runCrc, runLen);
        crc = crc32_combine64(crc, crcOf(e.suffix), e.suffix.size());
        const std::uint64_t size =
            std::uint64_t(e.prefix.size()) + std::uint64_t(runLen) + std::uint64_t(e.suffix.size());
        const QByteArray name = QByteArray::fromStdString(e.name);
        // The Zip64 extra field: its id, the length of its content, then the unpacked and packed
        // sizes of 8 bytes each, in that order.
        const QByteArray extra =
            le16(1) + le16(16) + detail::le64(size) + detail::le64(std::uint64_t(data.size()));
        // Taken before the entry is appended, because the directory must point at its local
        // header. It has 32 bits, so the entries before it must stay below 4 GiB.
        const std::uint32_t offset = std::uint32_t(file.size());
        // Sizes of 0xFFFFFFFF tell a reader to take the real ones from the extra field.
        file += le32(0x04034b50) + le16(45) + le16(0) + le16(8) + le16(0) + le16(0x21) +
                le32(std::uint32_t(crc)) + le32(0xFFFFFFFF) + le32(0xFFFFFFFF) +
                le16(std::uint16_t(name.size())) + le16(std::uint16_t(extra.size())) + name +
                extra + data;
        central += le32(0x02014b50) + le16(45) + le16(45) + le16(0) + le16(8) + le16(0) +
                   le16(0x21) + le32(std::uint32_t(crc)) + le32(0xFFFFFFFF) + le32(0xFFFFFFFF) +
                   le16(std::uint16_t(name.size())) + le16(std::uint16_t(extra.size())) + le16(0) +
                   le16(0) + le16(0) + le32(0) + le32(offset) + name + extra;
    }
    // Must be read before the directory is appended, as the end record stores where the directory
    // starts.
    const std::uint32_t cdOffset = std::uint32_t(file.size());
    file += central;
    file += le32(0x06054b50) + le16(0) + le16(0) + le16(std::uint16_t(entries.size())) +
            le16(std::uint16_t(entries.size())) + le32(std::uint32_t(central.size())) +
            le32(cdOffset) + le16(0);
    return file;
}

}  // namespace qm::sheets::test
