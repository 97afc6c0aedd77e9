#pragma once
// What the generated command tables say of one request: its numbers and where its payload
// comes from.

#include <QByteArray>
#include <array>
#include <cstdint>

namespace rj::isa {

enum class PayloadArgument {
    fixed,           // the bytes in the table
    u8,              // one byte of the value
    u16le,           // two bytes of the value, little-endian
    paperType,       // the paper type's one-byte code
    imageChunk,      // a slice of compressed image with its head
    startPrintTask,  // the task id and byte count as TLV items
};

inline QByteArray fixedPayload(std::uint8_t size, const std::array<std::uint8_t, 3>& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), size);
}

}  // namespace rj::isa
