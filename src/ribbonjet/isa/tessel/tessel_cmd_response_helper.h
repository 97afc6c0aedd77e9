#pragma once
// Tessel answer matchers: a frame of the matcher's group and command, its data decoded by
// the matcher's raw type and turned into the final one.

#include <QByteArray>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <variant>

#include "ribbonjet/isa/base_isa.h"
#include "ribbonjet/isa/tessel/tessel_a4_records.h"
#include "ribbonjet/isa/tessel/tessel_frame.h"
#include "ribbonjet/isa/tessel/tessel_records.h"

namespace rj::isa::TesselCmdResponseHelper {

// 0 for empty data, else the first byte.
std::int64_t decodeInt(ByteView data);
// True exactly when the first byte is 0; false for empty data.
bool decodeBool(ByteView data);
// Tessel: [normal] below 6 bytes. Tessel A4: the 16-byte status block, no state at all
// below 16 bytes.
PrinterStates decodePrinterStatus(ByteView data, bool a4);

void decode(ByteView data, bool a4, std::optional<QString>& out);
void decode(ByteView data, bool a4, std::optional<std::int64_t>& out);
void decode(ByteView data, bool a4, std::optional<bool>& out);
void decode(ByteView data, bool a4, std::optional<PrinterStates>& out);
void decode(ByteView data, bool a4, std::optional<QByteArray>& out);
void decode(ByteView data, bool a4, std::optional<TesselSoftwareVersion>& out);
void decode(ByteView data, bool a4, std::optional<TesselHardwareVersion>& out);
void decode(ByteView data, bool a4, std::optional<TesselFinishPrintResponse>& out);
void decode(ByteView data, bool a4, std::optional<TesselA4PrintProgress>& out);
void decode(ByteView data, bool a4, std::optional<TesselA4StartSendResult>& out);
void decode(ByteView data, bool a4, std::optional<TesselA4WifiResult>& out);
void decode(ByteView data, bool a4, std::optional<TesselA4WifiListItemModels>& out);
void decode(ByteView data, bool a4, std::optional<TesselA4ConfigWifiResult>& out);
void decode(ByteView data, bool a4, std::optional<TesselA4CommandResult>& out);

// Logs the bytes at debug level, as every decoded answer is.
void logAnswer(ByteView bytes);

// Final conversions of the tables.
struct SameValue {};
inline constexpr SameValue sameValue{};
inline constexpr struct VersionText {
    std::optional<QString> operator()(const TesselSoftwareVersion& v) const { return v.version; }
    std::optional<QString> operator()(const TesselHardwareVersion& v) const { return v.version; }
} versionText{};
inline constexpr struct AcceptedFlag {
    std::optional<bool> operator()(const TesselA4StartSendResult& r) const { return r.accepted; }
} acceptedFlag{};

// A matcher of raw type R and final type F. std::monostate as R never decodes.
template <class R, class F, class Conversion>
CMDResponseHelper<F> make(enums::PrinterResponseContentType type, std::uint8_t group,
                          std::uint8_t command, enums::PrinterResponseType kind,
                          Conversion conversion, bool a4) {
    ResponseParts<R, F> parts;
    parts.hasThisCommandEnsure = [group, command](ByteView bytes) {
        return TesselFrame::recognise(bytes, group, command);
    };
    parts.isThisCommandPossible = [](ByteView) { return true; };
    if constexpr (!std::is_same_v<R, std::monostate>) {
        parts.parseContentFromOriBytes = [group, command, a4](ByteView bytes) -> std::optional<R> {
            logAnswer(bytes);
            const std::optional<qsizetype> n = TesselFrame::recognise(bytes, group, command);
            if (!n) return std::nullopt;
            std::optional<R> out;
            decode(TesselFrame::data(bytes.first(std::size_t(*n))), a4, out);
            return out;
        };
    }
    if constexpr (!std::is_same_v<Conversion, SameValue>) {
        parts.parseFinalContent = [conversion](const R& r) -> std::optional<F> {
            return conversion(r);
        };
    }
    return CMDResponseHelper<F>::template make<R>(type, kind, std::move(parts));
}

}  // namespace rj::isa::TesselCmdResponseHelper
