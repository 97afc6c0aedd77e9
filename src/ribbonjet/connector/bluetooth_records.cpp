/*
 * Converts BLE and classic scan results into one device record type, and turns a record into a
 * printer when a template matches it. The BLE path with family detection builds on the plain one
 * and replaces only the family. The functions keep no state between calls.
 */
#include "ribbonjet/connector/bluetooth_records.h"

#include "ribbonjet/printer_info_template/printer_templates_util.h"

namespace rj::connector::BluetoothRecords {

using enums::BluetoothDevice3rdType;

namespace {
constexpr quint16 kCompanyCommon = 0x4359;
constexpr quint16 kCompany3121 = 0x5242;
const QString k3121Service = QStringLiteral("e7810a71-73ae-499d-8c15-faa9aef0c3f2");
}  // namespace

models::BluetoothDeviceModel fromBLE(const BleScanResult& r) {
    models::BluetoothDeviceModel m;
    m.address = r.deviceId;
    m.name = r.name;
    m.rssi = r.rssi;
    m.bluetoothModel = enums::BluetoothModel::ble;
    m.device3rdType = BluetoothDevice3rdType::common;
    return m;
}

// The order decides. The kCompanyCommon entry beats everything, and two or more services give ivt
// even when kCompany3121 is present. An advertisement with neither services nor a known company id
// falls through to feasy.
BluetoothDevice3rdType moduleFamily(const BleScanResult& r) {
    if (r.manufacturerData.count(kCompanyCommon)) return BluetoothDevice3rdType::common;
    if (r.serviceUuids.size() >= 2) return BluetoothDevice3rdType::ivt;
    if (r.serviceUuids.size() == 1 && r.serviceUuids.front().toLower() == k3121Service) {
        return BluetoothDevice3rdType::ble_3121;
    }
    if (r.manufacturerData.count(kCompany3121)) return BluetoothDevice3rdType::ble_3121;
    return BluetoothDevice3rdType::feasy;
}

models::BluetoothDeviceModel from3rdBLE(const BleScanResult& r) {
    models::BluetoothDeviceModel m = fromBLE(r);
    m.device3rdType = moduleFamily(r);
    return m;
}

models::BluetoothDeviceModel fromBL(const ClassicDeviceInfo& d) {
    models::BluetoothDeviceModel m;
    m.address = d.address;
    m.name = d.name;
    m.rssi = d.rssi;
    m.bluetoothModel = enums::BluetoothModel::classic;
    m.device3rdType = BluetoothDevice3rdType::common;
    return m;
}

std::optional<models::PrinterDeviceModel> toPrinter(const models::BluetoothDeviceModel& record,
                                                    enums::ConnectType link) {
    auto t = templates::PrinterTemplatesUtil::getPrinterInfoTemplateByBluetooth(record);
    if (!t) return std::nullopt;
    models::PrinterDeviceModel p(t, {link});
    // The printer carries just this record and the one link type passed in.
    p.bluetoothDeviceModels = {record};
    return p;
}

// "AB-CD" equals "abcd", and two empty strings are equal, so callers must rule out empty input
// themselves. Short UUID forms are not expanded.
bool uuidEquals(const QString& a, const QString& b) {
    const auto norm = [](const QString& s) { return s.toLower().remove(QLatin1Char('-')); };
    return norm(a) == norm(b);
}

}  // namespace rj::connector::BluetoothRecords
