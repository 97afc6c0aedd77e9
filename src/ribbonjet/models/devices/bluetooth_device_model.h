#pragma once
// A printer found over Bluetooth, as the Bluetooth transports describe it.

#include <QString>
#include <optional>

#include "foundation/json.h"
#include "ribbonjet/enums/bluetooth_device_3rd_type.h"
#include "ribbonjet/enums/bluetooth_model.h"

namespace rj::models {

struct BluetoothDeviceModel {
    QString address;  // as the Bluetooth API gives it
    std::optional<QString> name;
    std::optional<int> rssi;
    enums::BluetoothModel bluetoothModel = enums::BluetoothModel::unknown;
    // The module family, when the transport knew it.
    std::optional<enums::BluetoothDevice3rdType> device3rdType;

    enums::BluetoothDevice3rdType bluetoothDevice3rdType() const {
        return device3rdType.value_or(enums::BluetoothDevice3rdType::common);
    }

    // One device per address and flavour: a name or signal change is the same device.
    bool operator==(const BluetoothDeviceModel& o) const {
        return address == o.address && bluetoothModel == o.bluetoothModel;
    }

    qm::Json toJson() const;
    QString toString() const;
};

}  // namespace rj::models
