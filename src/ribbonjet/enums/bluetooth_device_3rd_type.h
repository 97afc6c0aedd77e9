#pragma once

#include "ribbonjet/enums/enum_names.h"

namespace rj::enums {

// The BLE module family a printer carries; common when it carries none of the others.
enum class BluetoothDevice3rdType { feasy, ivt, ble_3121, common };

inline constexpr std::array<EnumName<BluetoothDevice3rdType>, 4> kBluetoothDevice3rdTypeNames{{
    {BluetoothDevice3rdType::feasy, "feasy"},
    {BluetoothDevice3rdType::ivt, "ivt"},
    {BluetoothDevice3rdType::ble_3121, "ble_3121"},
    {BluetoothDevice3rdType::common, "common"},
}};

namespace BluetoothDevice3rdTypeExt {
inline QString name(BluetoothDevice3rdType t) {
    return nameOf(kBluetoothDevice3rdTypeNames, t);
}
}  // namespace BluetoothDevice3rdTypeExt

}  // namespace rj::enums
