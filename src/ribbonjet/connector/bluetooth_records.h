#pragma once
// Bluetooth scan results as the SDK's device records, and a found device as a printer.

#include <optional>

#include "ribbonjet/connector/ble/ble_central.h"
#include "ribbonjet/enums/connect_type.h"
#include "ribbonjet/models/devices/bluetooth_device_model.h"
#include "ribbonjet/models/printer_device_model.h"

namespace rj::connector {

// A device the classic Bluetooth inquiry found.
struct ClassicDeviceInfo {
    QString address;
    QString name;
    std::optional<int> rssi;
};

namespace BluetoothRecords {

models::BluetoothDeviceModel fromBLE(const BleScanResult& r);
// The same, with the module family told from the advertisement.
models::BluetoothDeviceModel from3rdBLE(const BleScanResult& r);
models::BluetoothDeviceModel fromBL(const ClassicDeviceInfo& d);
enums::BluetoothDevice3rdType moduleFamily(const BleScanResult& r);

// The printer the record is, when a template claims it.
std::optional<models::PrinterDeviceModel> toPrinter(const models::BluetoothDeviceModel& record,
                                                    enums::ConnectType link);

// Equal after lower-casing and dropping every hyphen.
bool uuidEquals(const QString& a, const QString& b);

}  // namespace BluetoothRecords

}  // namespace rj::connector
