#pragma once
// One VTL frame: 1A, version, length, group, command, direction, [status,] data length, data,
// checksum, A1. Requests are written from their fields; received bytes are parsed with every
// length checked before it is read.

#include <QByteArray>
#include <cstdint>
#include <optional>

#include "ribbonjet/isa/bytes.h"
#include "ribbonjet/isa/vtl/vtl_types.h"

namespace rj::isa {

struct VTLStruct {
    static constexpr std::uint8_t kHead = 0x1A;
    static constexpr std::uint8_t kTail = 0xA1;
    // The bytes of a frame without data: head, version, length, checksum and tail, L + 9.
    static constexpr qsizetype kEnvelope = 9;

    QByteArray cmdBytes;  // the whole frame
    VTLResponseIOType ioType = VTLResponseIOType::request;
    std::uint8_t group = 0;
    std::uint8_t command = 0;
    std::optional<VTLResponseTypeSta> status;  // response frames only
    QByteArray data;
    VTLVersion vtlDefine = VTLVersion::v1;

    // A frame of the given fields with its bytes built. Data longer than 65 535 bytes
    // cannot be described and is refused with std::length_error.
    static VTLStruct request(VTLResponseIOType ioType, const QByteArray& data, std::uint8_t command,
                             std::uint8_t group, VTLVersion version);
    QByteArray getRequestCMD() const;

    // The frame at the front of the bytes; what follows it is ignored. None, never an error,
    // for anything that is not a whole valid frame.
    static std::optional<VTLStruct> fromBTBytes(ByteView bytes);

    qsizetype responseOrReportBytesLength() const { return cmdBytes.size(); }
};

}  // namespace rj::isa
