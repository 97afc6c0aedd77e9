/*
 * Recognises VTL frames and turns their data into typed values. A matcher calls matchFrame() to
 * parse the front of the bytes and compare the frame with the command table, then an overload of
 * decode() chosen by the value type. Between the two, updateVTLVersion() hands the frame's version
 * to the shared VTL object, so parsing an answer also changes how later requests are written.
 */
#include "ribbonjet/isa/vtl/vtl_cmd_response_helper.h"

#include <algorithm>

#include "ribbonjet/isa/isa_errors.h"
#include "ribbonjet/isa/vtl/vtl.h"
#include "ribbonjet_isa_generated/vtl_tables.h"

namespace rj::isa {

using enums::PrinterResponseContentType;
using enums::PrinterResponseType;
using enums::PrinterState;

QString VtlReportRFID::oriInfoString() const {
    // A single zero byte stands for no text, so it gives an empty string and not one holding a
    // NUL.
    if (data.size() == 1 && data[0] == '\0') return {};
    return latin1Text(asBytes(data));
}

namespace PrinterResponseContentTypeVTLExt {

// Takes the first table entry of this kind, so order matters if a kind is listed twice. The spec
// is built with value 0.
VTLFuncDefines vtlFuncStruct(PrinterResponseContentType type, VTLVersion version) {
    for (const VtlTableEntry& e : vtl_table::kCommandTable) {
        if (e.contentType == type) return VTLFuncDefines::fromSpec(version, e.commandDef);
    }
    throw IsaException(QString::fromUtf8(vtl_table::kUndefinedMessage));
}

}  // namespace PrinterResponseContentTypeVTLExt

namespace VtlCmdResponseHelper {

std::optional<VTLStruct> matchFrame(PrinterResponseContentType type, PrinterResponseType kind,
                                    ByteView bytes) {
    std::optional<VTLStruct> f = VTLStruct::fromBTBytes(bytes);
    if (!f) return std::nullopt;
    // The entry is built in the frame's own version, so a match does not depend on the version
    // currently in use. A kind absent from the table throws here, but only once a frame has been
    // parsed.
    const VTLFuncDefines entry =
        PrinterResponseContentTypeVTLExt::vtlFuncStruct(type, f->vtlDefine);
    if (f->group != entry.group || f->command != entry.command) return std::nullopt;
    // Group and command are the same for an answer and a report, so the direction is what
    // separates them. Kinds other than response and notify match nothing.
    const bool directionFits =
        (kind == PrinterResponseType::response && f->ioType == VTLResponseIOType::response) ||
        (kind == PrinterResponseType::notify && f->ioType == VTLResponseIOType::report);
    if (!directionFits) return std::nullopt;
    return f;
}

// The bits are independent and several may be set: 0x05 gives printing and outOfPaper, in table
// order. With none of the five set, as in 0x00 or 0x20, the result is normal, so the list is never
// empty.
PrinterStates parsePrinterState(std::uint8_t s) {
    static constexpr std::pair<std::uint8_t, PrinterState> kBits[] = {
        {0x01, PrinterState::printing},   {0x02, PrinterState::lidOpen},
        {0x04, PrinterState::outOfPaper}, {0x08, PrinterState::outOfVoltage},
        {0x10, PrinterState::overheat},
    };
    PrinterStates out;
    for (const auto& [mask, state] : kBits) {
        if (s & mask) out.push_back(state);
    }
    if (out.empty()) out.push_back(PrinterState::normal);
    return out;
}

std::optional<VtlReportEvent> parseReport(const QByteArray& data) {
    if (data.size() < 2 || byteAt(data, 0) != std::uint8_t(VtlReportEventType::state)) {
        return std::nullopt;
    }
    return VtlReportEvent{VtlReportEventType::state, parsePrinterState(byteAt(data, 1)),
                          std::nullopt, std::nullopt};
}

void decode(const VTLStruct& f, std::optional<QByteArray>& out) {
    out = f.data;
}

void decode(const VTLStruct& f, std::optional<std::int64_t>& out) {
    // Little-endian, of whatever length arrives: 10 27 gives 10000. Bytes after the eighth are
    // ignored, as a shift by 64 would be undefined, and empty data gives 0.
    std::uint64_t v = 0;
    const qsizetype n = std::min<qsizetype>(f.data.size(), 8);
    for (qsizetype i = 0; i < n; ++i) v |= std::uint64_t(byteAt(f.data, i)) << (8 * i);
    out = std::int64_t(v);
}

void decode(const VTLStruct& f, std::optional<QString>& out) {
    out = latin1Text(asBytes(f.data));
}

void decode(const VTLStruct& f, std::optional<bool>& out) {
    // Taken from the frame's status field; its data plays no part.
    out = f.status == VTLResponseTypeSta::ok;
}

void decode(const VTLStruct& f, std::optional<models::PaperType>& out) {
    out = PaperTypeVTLExt::fromVTLValue(f.data);
}

void decode(const VTLStruct& f, std::optional<VtlReportRFID>& out) {
    out = VtlReportRFID{f.data};
}

void decode(const VTLStruct& f, std::optional<PrinterStates>& out) {
    // Empty data leaves out as the caller set it, which in make() is no value.
    if (!f.data.isEmpty()) out = parsePrinterState(byteAt(f.data, 0));
}

void decode(const VTLStruct& f, std::optional<VtlReportEvent>& out) {
    out = parseReport(f.data);
}

void decode(const VTLStruct& f, std::optional<enums::TimerType>& out) {
    if (!f.data.isEmpty()) out = enums::TimerTypeExt::fromValue(byteAt(f.data, 0));
}

void updateVTLVersion(const VTLStruct& f) {
    VTL::instance()->updateVersion(f.vtlDefine);
}

}  // namespace VtlCmdResponseHelper

}  // namespace rj::isa
