/*
 * Computes the frame checksum a byte at a time from a 256-entry table built at compile time.
 */
#include "ribbonjet/isa/vtl/vtl_crc.h"

#include <array>

namespace rj::isa::VTLCRCUtil {

namespace {

constexpr std::array<std::uint32_t, 256> makeTable() {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        // Eight steps, one for each bit, lowest first. Index 0x80 shifts down to 1 and the last
        // step turns it into 0xEDB88320.
        for (int k = 0; k < 8; ++k) c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        t[i] = c;
    }
    return t;
}

constexpr std::array<std::uint32_t, 256> VTL_CRC_TABE = makeTable();

}  // namespace

std::uint32_t getVtlCrc(ByteView bytes) {
    std::uint32_t r = 0xCA896ADEu;
    for (std::uint8_t b : bytes) r = (r >> 8) ^ VTL_CRC_TABE[(r ^ b) & 0xFFu];
    return r ^ 0xFFFFFFFFu;
}

}  // namespace rj::isa::VTLCRCUtil
