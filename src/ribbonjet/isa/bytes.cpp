/*
 * Turns printer bytes into text and little-endian numbers, giving none when a number does not fit
 * in the view.
 */
#include "ribbonjet/isa/bytes.h"

#include <QString>

namespace rj::isa {

QString latin1Text(ByteView bytes) {
    return QString::fromLatin1(reinterpret_cast<const char*>(bytes.data()),
                               qsizetype(bytes.size()));
}

std::optional<std::uint16_t> readLe16(ByteView bytes, std::size_t offset) {
    // Checking the offset first keeps the unsigned subtraction from wrapping to a huge size.
    if (bytes.size() < offset || bytes.size() - offset < 2) return std::nullopt;
    // The bytes 34 12 (hex) give 0x1234.
    return std::uint16_t(bytes[offset] | (bytes[offset + 1] << 8));
}

std::optional<std::uint32_t> readLe32(ByteView bytes, std::size_t offset) {
    if (bytes.size() < offset || bytes.size() - offset < 4) return std::nullopt;
    return std::uint32_t(bytes[offset]) | (std::uint32_t(bytes[offset + 1]) << 8) |
           (std::uint32_t(bytes[offset + 2]) << 16) | (std::uint32_t(bytes[offset + 3]) << 24);
}

}  // namespace rj::isa
