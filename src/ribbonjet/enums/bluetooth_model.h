#pragma once

#include "ribbonjet/enums/enum_names.h"

namespace rj::enums {

// The Bluetooth flavour a device was found on.
enum class BluetoothModel { ble, classic, unknown };

inline constexpr std::array<EnumName<BluetoothModel>, 3> kBluetoothModelNames{{
    {BluetoothModel::ble, "ble"},
    {BluetoothModel::classic, "classic"},
    {BluetoothModel::unknown, "unknown"},
}};

namespace BluetoothModelExt {
inline QString name(BluetoothModel t) {
    return nameOf(kBluetoothModelNames, t);
}
}  // namespace BluetoothModelExt

}  // namespace rj::enums
