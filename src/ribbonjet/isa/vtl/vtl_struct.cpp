/*
 * Builds and parses VTL frames. A request is assembled in two stages, the body first and the
 * envelope around it, because the length field and the checksum are both computed from the
 * finished body. Parsing works from the front, stops at the first check that fails and fills a
 * result only after the checksum has matched.
 */
#include "ribbonjet/isa/vtl/vtl_struct.h"

#include <stdexcept>

#include "ribbonjet/isa/vtl/vtl_crc.h"
#include "ribbonjet/models/rj_logger.h"

namespace rj::isa {

using models::RJLogger;

VTLStruct VTLStruct::request(VTLResponseIOType ioType, const QByteArray& data, std::uint8_t command,
                             std::uint8_t group, VTLVersion version) {
    VTLStruct s;
    s.ioType = ioType;
    s.data = data;
    s.command = command;
    s.group = group;
    s.vtlDefine = version;
    // Comes last because it reads the fields set above; changing a field later does not rebuild
    // cmdBytes.
    s.cmdBytes = s.getRequestCMD();
    return s;
}

QByteArray VTLStruct::getRequestCMD() const {
    // The 16-bit body length also counts the five bytes before the data: 65530 + 5 = 65535, the
    // largest value it holds.
    if (data.size() > 0xFFFF - 5) throw std::length_error("VTL frame data longer than 65530");
    QByteArray body;
    body.reserve(5 + data.size());
    appendByte(body, group);
    appendByte(body, command);
    appendByte(body, unsigned(vtlIoTypeCode(ioType)));
    appendLe16(body, unsigned(data.size()));
    body.append(data);
    QByteArray out;
    out.reserve(body.size() + kEnvelope);
    appendByte(out, kHead);
    appendByte(out, vtlDefine == VTLVersion::v1 ? 1 : 2);
    appendLe16(out, unsigned(body.size()));
    out.append(body);
    appendLe32(out, VTLCRCUtil::getVtlCrc(asBytes(body)));
    appendByte(out, kTail);
    return out;
}

std::optional<VTLStruct> VTLStruct::fromBTBytes(ByteView bytes) {
    if (bytes.size() < 4 || bytes[0] != kHead) return std::nullopt;
    const std::optional<VTLVersion> version = VTLVersionUtil::fromVersion(bytes[1]);
    if (!version) {
        RJLogger::d(QStringLiteral("不支持的版本号"));
        return std::nullopt;
    }
    const std::size_t frameLength = *readLe16(bytes, 2);
    // Even a length field of 0 demands nine bytes here, which keeps the read of bytes[6] in range.
    if (bytes.size() < frameLength + std::size_t(kEnvelope)) {
        RJLogger::d(QStringLiteral("oribytes length < emptyDataCommandLength + frameLength"));
        return std::nullopt;
    }
    const std::optional<VTLResponseIOType> io = vtlIoTypeFromCode(bytes[6]);
    if (!io) return std::nullopt;
    std::optional<VTLResponseTypeSta> status;
    // The data length sits at 7, or at 10 in a response, whose status is at 9.
    std::size_t lengthAt = 7;
    if (*io == VTLResponseIOType::response) {
        if (bytes.size() < 10) return std::nullopt;
        status = vtlStatusFromCode(bytes[9]);
        if (!status) return std::nullopt;
        lengthAt = 10;
    }
    const std::optional<std::uint16_t> n = readLe16(bytes, lengthAt);
    if (!n) return std::nullopt;
    const std::size_t dataAt = lengthAt + 2;
    // For a report without data this is 9 + 0 + 5 = 14.
    const std::size_t end = dataAt + *n + 5;  // checksum and tail follow the data
    if (bytes.size() < end) return std::nullopt;
    if (bytes[end - 1] != kTail) {
        RJLogger::d(QStringLiteral("帧尾校验错误"));
        return std::nullopt;
    }
    // Starts after head, version and length, so it covers the same body that getRequestCMD sums.
    const std::uint32_t crc = VTLCRCUtil::getVtlCrc(bytes.subspan(4, end - 5 - 4));
    if (crc != *readLe32(bytes, end - 5)) {
        RJLogger::d(QStringLiteral("crc校验错误"));
        return std::nullopt;
    }
    VTLStruct s;
    s.cmdBytes = toByteArray(bytes.first(end));
    s.ioType = *io;
    s.group = bytes[4];
    s.command = bytes[5];
    s.status = status;
    s.data = toByteArray(bytes.subspan(dataAt, *n));
    s.vtlDefine = *version;
    return s;
}

}  // namespace rj::isa
