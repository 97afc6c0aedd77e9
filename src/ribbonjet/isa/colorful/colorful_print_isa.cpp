/*
 * Wraps the job's image data in one frame: a text head, the length and checksum in binary, the
 * data and a closing PRINT line.
 */
#include "ribbonjet/isa/colorful/colorful_print_isa.h"

namespace rj::isa {

namespace ColorfulPrintCrc {

std::uint16_t getCrcResult(ByteView bytes) {
    std::uint16_t r = 0xFFFF;
    for (std::uint8_t b : bytes) {
        r ^= b;
        for (int k = 0; k < 8; ++k) r = (r & 1u) ? std::uint16_t((r >> 1) ^ 0xA001u) : r >> 1;
    }
    return r;
}

}  // namespace ColorfulPrintCrc

QByteArray ColorfulPrintISA::printImageBytes(const PrintImageJob& job) const {
    const QByteArray& data = job.bytes;
    const std::uint16_t crc = ColorfulPrintCrc::getCrcResult(asBytes(data));
    QByteArray out;
    // The 30 bytes around the data are 15 of head, 4 of length, 2 of CRC, 2 of line end and 7 of
    // "PRINT\r\n".
    out.reserve(data.size() + 30);
    out += QByteArrayLiteral("GETJPG 640 960 ");
    appendBe32(out, std::uint32_t(data.size()));
    // High byte first, like the length; the CRC covers the data alone.
    appendByte(out, crc >> 8);
    appendByte(out, crc);
    out += QByteArrayLiteral("\r\n");
    out += data;
    out += QByteArrayLiteral("PRINT\r\n");
    return out;
}

}  // namespace rj::isa
