#pragma once
// VTL answer matchers: a frame is this answer when its group and command are those the
// command table gives the matcher's kind, and its direction fits (a response for a
// response matcher, a report for a notify matcher). Decoding an answer also tracks the
// protocol version the printer speaks.

#include <cstdint>
#include <optional>

#include "ribbonjet/enums/timer_type.h"
#include "ribbonjet/isa/base_isa.h"
#include "ribbonjet/isa/vtl/vtl_func_defines.h"
#include "ribbonjet/isa/vtl/vtl_records.h"
#include "ribbonjet/isa/vtl/vtl_struct.h"

namespace rj::isa {

namespace PrinterResponseContentTypeVTLExt {
// The request the command table gives the kind. IsaException for a kind VTL has no
// command for.
VTLFuncDefines vtlFuncStruct(enums::PrinterResponseContentType type, VTLVersion version);
}  // namespace PrinterResponseContentTypeVTLExt

namespace VtlCmdResponseHelper {

// The frame of this kind at the front of the bytes, if one is there.
std::optional<VTLStruct> matchFrame(enums::PrinterResponseContentType type,
                                    enums::PrinterResponseType kind, ByteView bytes);

// Empty data gives none for the status; a report needs its event and, for a state event,
// the status byte.
PrinterStates parsePrinterState(std::uint8_t status);
std::optional<VtlReportEvent> parseReport(const QByteArray& data);

// The frame's data as the matcher's value type.
void decode(const VTLStruct& f, std::optional<QByteArray>& out);
void decode(const VTLStruct& f, std::optional<std::int64_t>& out);
void decode(const VTLStruct& f, std::optional<QString>& out);
void decode(const VTLStruct& f, std::optional<bool>& out);
void decode(const VTLStruct& f, std::optional<models::PaperType>& out);
void decode(const VTLStruct& f, std::optional<VtlReportRFID>& out);
void decode(const VTLStruct& f, std::optional<PrinterStates>& out);
void decode(const VTLStruct& f, std::optional<VtlReportEvent>& out);
void decode(const VTLStruct& f, std::optional<enums::TimerType>& out);

// Switches the shared language object to the frame's version.
void updateVTLVersion(const VTLStruct& f);

template <class R>
CMDResponseHelper<R> make(enums::PrinterResponseContentType type,
                          enums::PrinterResponseType kind = enums::PrinterResponseType::response) {
    ResponseParts<R, R> parts;
    parts.hasThisCommandEnsure = [type, kind](ByteView bytes) -> std::optional<qsizetype> {
        std::optional<VTLStruct> f = matchFrame(type, kind, bytes);
        if (!f) return std::nullopt;
        return f->responseOrReportBytesLength();
    };
    parts.isThisCommandPossible = [](ByteView) { return true; };
    parts.parseContentFromOriBytes = [type, kind](ByteView bytes) -> std::optional<R> {
        std::optional<VTLStruct> f = matchFrame(type, kind, bytes);
        if (!f) return std::nullopt;
        updateVTLVersion(*f);
        std::optional<R> out;
        decode(*f, out);
        return out;
    };
    return CMDResponseHelper<R>::template make<R>(type, kind, std::move(parts));
}

}  // namespace VtlCmdResponseHelper

namespace PrinterResponseContentTypeVTLExt {
template <class R>
CMDResponseHelper<R> toVTLCmdResponseHelper(
    enums::PrinterResponseContentType type,
    enums::PrinterResponseType responseType = enums::PrinterResponseType::response) {
    return VtlCmdResponseHelper::make<R>(type, responseType);
}
}  // namespace PrinterResponseContentTypeVTLExt

}  // namespace rj::isa
