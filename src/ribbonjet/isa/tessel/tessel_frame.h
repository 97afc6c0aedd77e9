#pragma once
// One Tessel frame: 1D 00, length, group, command, flag, data length, data, checksum, 1E.
// The checksum is VTL's, over the group through the last data byte.

#include <QByteArray>
#include <cstdint>
#include <optional>

#include "ribbonjet/isa/bytes.h"
#include "ribbonjet/isa/tessel/tessel_types.h"

namespace rj::isa {

struct TesselFuncDefinesCommon {
    std::uint8_t group = 0;
    std::uint8_t command = 0;
    std::uint8_t flag = 1;
    QByteArray data;

    // std::length_error for data longer than a frame can describe.
    QByteArray requestBytes() const;
};

namespace TesselFrame {

inline constexpr std::uint8_t kHead = 0x1D;
inline constexpr std::uint8_t kTail = 0x1E;

// The length of the frame of this group and command at the front of the bytes; bytes after
// it are allowed. Every length is checked, the data length must fill the frame and the
// checksum must hold.
std::optional<qsizetype> recognise(ByteView bytes, std::uint8_t group, std::uint8_t command);
// The data of a frame recognise accepted.
ByteView data(ByteView frame);

}  // namespace TesselFrame

}  // namespace rj::isa
