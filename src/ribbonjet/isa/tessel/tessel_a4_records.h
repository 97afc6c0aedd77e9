#pragma once
// What Tessel A4 answers decode to: command results, Wi-Fi state and network lists, print
// progress and the start-send answer. The enumerations and their codes come from the
// generated tables.

#include <QString>
#include <optional>
#include <vector>

#include "foundation/json.h"
#include "ribbonjet/isa/bytes.h"
#include "ribbonjet_isa_generated/tessel_tables.h"

namespace rj::isa {

namespace TesselA4Codes {
template <class E, std::size_t N>
std::optional<E> fromValue(const std::array<std::pair<E, int>, N>& codes, int value) {
    for (const auto& [e, code] : codes) {
        if (code == value) return e;
    }
    return std::nullopt;
}
template <class E, std::size_t N>
int code(const std::array<std::pair<E, int>, N>& codes, E value) {
    for (const auto& [e, c] : codes) {
        if (e == value) return c;
    }
    return -1;
}
}  // namespace TesselA4Codes

namespace TesselA4CommandResultExt {
// failed for empty data and for an unknown code.
TesselA4CommandResult fromResponseBytes(ByteView data);
}  // namespace TesselA4CommandResultExt

namespace TesselA4ConfigWifiResultExt {
std::optional<TesselA4ConfigWifiResult> fromValue(int value);
}

namespace TesselA4WifiResultStatusExt {
std::optional<TesselA4WifiResultStatus> fromValue(int value);
std::optional<TesselA4WifiResultStatus> fromBytes(ByteView bytes);
}  // namespace TesselA4WifiResultStatusExt

namespace TesselA4PrintProgressTypeExt {
std::optional<TesselA4PrintProgressType> fromValue(int value);
QString description(TesselA4PrintProgressType type);
}  // namespace TesselA4PrintProgressTypeExt

struct TesselA4PrintProgress {
    TesselA4PrintProgressType type = TesselA4PrintProgressType::startReceiveData;
    std::uint16_t taskId = 0;

    // At least 9 bytes: the task id in bytes 3 and 4, the progress code in byte 8.
    static std::optional<TesselA4PrintProgress> fromParamData(ByteView data);
    QString toString() const;
    bool operator==(const TesselA4PrintProgress&) const = default;
};

struct TesselA4StartSendResult {
    bool accepted = false;

    // A tag-1 item with at least one value byte; accepted when that byte is 1.
    static std::optional<TesselA4StartSendResult> fromTLVBytes(ByteView data);
    bool operator==(const TesselA4StartSendResult&) const = default;
};

struct TesselA4WifiResult {
    TesselA4WifiResultStatus status = TesselA4WifiResultStatus::idle;
    std::optional<int> rssi;
    std::optional<QString> ssid;
    std::optional<QString> ip;

    // TLV items: 1 status, 2 signal strength, 3 network name, 4 address. None without a
    // status or when the items do not split.
    static std::optional<TesselA4WifiResult> fromBytes(ByteView data);
    QString toString() const;
    bool operator==(const TesselA4WifiResult&) const = default;
};

struct TesselA4WifiListItemModel {
    QString ssid;
    QString rssi;
    QString flags;

    // qm::JsonTypeError unless all three are texts.
    static TesselA4WifiListItemModel fromJson(const qm::Json& json);
    qm::Json toJson() const;
    QString toString() const;
    // The "wifilist" array of the answer's JSON text; an empty list for anything else.
    static std::vector<TesselA4WifiListItemModel> decodeListFromResponseBytes(ByteView data);
    bool operator==(const TesselA4WifiListItemModel&) const = default;
};

using TesselA4WifiListItemModels = std::vector<TesselA4WifiListItemModel>;

}  // namespace rj::isa
