#pragma once
// What Tessel answers decode to, and the print-task requests.

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "ribbonjet/enums/printer_state.h"
#include "ribbonjet/isa/bytes.h"
#include "ribbonjet/isa/tessel/tessel_frame.h"

namespace rj::isa {

struct TesselSoftwareVersion {
    QString version;
    static TesselSoftwareVersion fromString(const QString& v) { return {v}; }
    bool operator==(const TesselSoftwareVersion&) const = default;
};

struct TesselHardwareVersion {
    QString version;
    static TesselHardwareVersion fromString(const QString& v) { return {v}; }
    bool operator==(const TesselHardwareVersion&) const = default;
};

struct TesselFinishPrintResponse {
    std::uint16_t taskId = 0;
    std::uint8_t printResult = 0;

    bool isSuccess() const { return printResult == 0; }
    // TLV items: tag 1 the task id, tag 2 the result; each 0 when absent or short.
    static TesselFinishPrintResponse fromBytes(ByteView data);
    QString toString() const;
    bool operator==(const TesselFinishPrintResponse&) const = default;
};

namespace TesselVersions {
// The version answer's TLV items: tag 1 the software version, tag 2 the hardware version;
// the empty text for a missing item.
TesselSoftwareVersion decodeSoftwareVersion(ByteView data);
TesselHardwareVersion decodeHardwareVersion(ByteView data);
}  // namespace TesselVersions

namespace TesselStatusParser {
// The six status bytes: working state, fault, paper, cover, battery, buffer. [normal] for a
// shorter payload, and appended when nothing but idle was found.
std::vector<enums::PrinterState> parsePrinterStatus(ByteView payload);
}  // namespace TesselStatusParser

namespace TesselFuncDefines {
TesselFuncDefinesCommon setPrintQuality();
// The task id and the byte count of the image, as three TLV items.
TesselFuncDefinesCommon startPrintTask(std::uint32_t imageBytes, std::uint16_t taskId);
TesselFuncDefinesCommon finishPrintTask(std::uint16_t taskId);
}  // namespace TesselFuncDefines

}  // namespace rj::isa
