#pragma once
// The values a VTL frame carries besides its data: protocol version, direction and status.

#include <array>
#include <cstdint>
#include <optional>

#include "ribbonjet/enums/printer_response_content_type.h"
#include "ribbonjet/isa/command_payload.h"

namespace rj::isa {

enum class VTLVersion { v1 = 1, v2 = 2 };

namespace VTLVersionUtil {
// 1 and 2; none for any other number.
constexpr std::optional<VTLVersion> fromVersion(int v) {
    if (v == 1) return VTLVersion::v1;
    if (v == 2) return VTLVersion::v2;
    return std::nullopt;
}
}  // namespace VTLVersionUtil

// The direction of a frame; its wire code is its place plus one.
enum class VTLResponseIOType { request, response, report, setting };

constexpr int vtlIoTypeCode(VTLResponseIOType t) {
    return int(t) + 1;
}
constexpr std::optional<VTLResponseIOType> vtlIoTypeFromCode(int code) {
    if (code < 1 || code > 4) return std::nullopt;
    return VTLResponseIOType(code - 1);
}

// The status of a response frame; its wire code is its place plus one.
enum class VTLResponseTypeSta { ok, err, nil };

constexpr std::optional<VTLResponseTypeSta> vtlStatusFromCode(int code) {
    if (code < 1 || code > 3) return std::nullopt;
    return VTLResponseTypeSta(code - 1);
}

struct VtlCommandSpec {
    std::uint8_t group;
    std::uint8_t command;
    VTLResponseIOType ioType;
    PayloadArgument payload;
    std::uint8_t fixedSize;
    std::array<std::uint8_t, 3> fixed;
};

struct VtlTableEntry {
    enums::PrinterResponseContentType contentType;
    VtlCommandSpec commandDef;
};

}  // namespace rj::isa
