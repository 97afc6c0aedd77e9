#pragma once
// The 32-bit checksum of VTL and Tessel frames: the reflected CRC-32 of polynomial
// 0xEDB88320 with the register started at 0xCA896ADE instead of all ones. It equals zlib's
// crc32 continued from 0x35769521, the checksum of no bytes.

#include <cstdint>

#include "ribbonjet/isa/bytes.h"

namespace rj::isa::VTLCRCUtil {

inline constexpr std::uint32_t kEmptyCrc = 0x35769521u;

std::uint32_t getVtlCrc(ByteView bytes);

}  // namespace rj::isa::VTLCRCUtil
