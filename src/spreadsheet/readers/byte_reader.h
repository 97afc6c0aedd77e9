#pragma once
// Little-endian reads over a byte buffer in which a value past the end reads as 0.

#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>

namespace qm::sheets {

struct LeBytes {
    QByteArrayView d;
    std::uint8_t u8(std::int64_t at) const {
        return at >= 0 && at < d.size() ? std::uint8_t(d[qsizetype(at)]) : 0;
    }
    std::uint16_t u16(std::int64_t at) const {
        if (at < 0 || at + 2 > d.size()) return 0;
        return std::uint16_t(u8(at) | u8(at + 1) << 8);
    }
    std::uint32_t u32(std::int64_t at) const {
        if (at < 0 || at + 4 > d.size()) return 0;
        return std::uint32_t(u16(at)) | std::uint32_t(u16(at + 2)) << 16;
    }
    std::uint64_t u64(std::int64_t at) const {
        if (at < 0 || at + 8 > d.size()) return 0;
        return std::uint64_t(u32(at)) | std::uint64_t(u32(at + 4)) << 32;
    }
};

}  // namespace qm::sheets
