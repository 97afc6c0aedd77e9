#pragma once

#include "ribbonjet/enums/enum_names.h"

namespace rj::enums {

// The links a printer can be reached over.
enum class ConnectType { wifiAp, ble, classicBluetooth, socket, winUsb, macLibusb, unknown };

inline constexpr std::array<EnumName<ConnectType>, 7> kConnectTypeNames{{
    {ConnectType::wifiAp, "wifiAp"},
    {ConnectType::ble, "ble"},
    {ConnectType::classicBluetooth, "classicBluetooth"},
    {ConnectType::socket, "socket"},
    {ConnectType::winUsb, "winUsb"},
    {ConnectType::macLibusb, "macLibusb"},
    {ConnectType::unknown, "unknown"},
}};

namespace ConnectTypeExt {
inline QString name(ConnectType t) {
    return nameOf(kConnectTypeNames, t);
}
// A name that is not listed reads as unknown.
inline ConnectType fromName(QStringView name) {
    return valueOf(kConnectTypeNames, name).value_or(ConnectType::unknown);
}
}  // namespace ConnectTypeExt

}  // namespace rj::enums
