/*
 * Writes a Bluetooth device out as a JSON object and as a one-line text, marking an absent name or
 * signal value as null in both.
 */
#include "ribbonjet/models/devices/bluetooth_device_model.h"

namespace rj::models {

using namespace enums;

qm::Json BluetoothDeviceModel::toJson() const {
    qm::Json j = qm::Json::object();
    j["address"] = qm::json::toStd(address);
    j["name"] = qm::json::orNull(name);
    // Tests presence, not value, so a reading of 0 is written as 0.
    j["rssi"] = rssi ? qm::Json(*rssi) : qm::Json();
    j["bluetoothModel"] = qm::json::toStd(BluetoothModelExt::name(bluetoothModel));
    // Goes through the accessor, while toString shows the stored device3rdType field, or null when
    // it is unset.
    j["bluetoothDevice3rdType"] =
        qm::json::toStd(BluetoothDevice3rdTypeExt::name(bluetoothDevice3rdType()));
    return j;
}

QString BluetoothDeviceModel::toString() const {
    const QString null = QStringLiteral("null");
    // A device actually named "null" reads the same here as one without a name; toJson keeps them
    // apart.
    return QStringLiteral("BluetoothDeviceModel{address: ") + address + QStringLiteral(", name: ") +
           name.value_or(null) + QStringLiteral(", rssi: ") +
           (rssi ? QString::number(*rssi) : null) + QStringLiteral(", bluetoothModel: ") +
           qualified("BluetoothModel", BluetoothModelExt::name(bluetoothModel)) +
           QStringLiteral(", _bluetoothDevice3rdType: ") +
           (device3rdType ? qualified("BluetoothDevice3rdType",
                                      BluetoothDevice3rdTypeExt::name(*device3rdType))
                          : null) +
           QLatin1Char('}');
}

}  // namespace rj::models
