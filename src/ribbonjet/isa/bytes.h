#pragma once
// Byte views over printer data and the little- and big-endian pieces the languages write.
// Readers take a view and check its length before every read.

#include <QByteArray>
#include <cstdint>
#include <optional>
#include <span>

namespace rj::isa {

using ByteView = std::span<const std::uint8_t>;

inline ByteView asBytes(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
            static_cast<std::size_t>(bytes.size())};
}

inline QByteArray toByteArray(ByteView bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

inline std::uint8_t byteAt(const QByteArray& bytes, qsizetype i) {
    return static_cast<std::uint8_t>(bytes[i]);
}

// Each byte taken as one character code.
QString latin1Text(ByteView bytes);

// None when fewer than offset + 2 (or + 4) bytes are present.
std::optional<std::uint16_t> readLe16(ByteView bytes, std::size_t offset);
std::optional<std::uint32_t> readLe32(ByteView bytes, std::size_t offset);

inline void appendByte(QByteArray& out, unsigned value) {
    out.append(static_cast<char>(value & 0xFFu));
}
inline void appendLe16(QByteArray& out, unsigned value) {
    appendByte(out, value);
    appendByte(out, value >> 8);
}
inline void appendLe32(QByteArray& out, std::uint32_t value) {
    appendLe16(out, value & 0xFFFFu);
    appendLe16(out, value >> 16);
}
inline void appendBe32(QByteArray& out, std::uint32_t value) {
    appendByte(out, value >> 24);
    appendByte(out, value >> 16);
    appendByte(out, value >> 8);
    appendByte(out, value);
}

}  // namespace rj::isa
