/*
 * Checks the records that describe a printer on each kind of link: which fields decide identity,
 * and the exact JSON and text each one gives. The two forms can differ for the same record, in
 * defaults, in null handling and in which fields they show, so both are compared in full in most
 * cases. The JSON checks also fix the order of the keys.
 */
#include <gtest/gtest.h>

#include "ribbonjet/models/devices/bluetooth_device_model.h"
#include "ribbonjet/models/devices/ipp_device_model.h"
#include "ribbonjet/models/devices/mac_libusb_device_model.h"
#include "ribbonjet/models/devices/socket_device_model.h"
#include "ribbonjet/models/devices/win_usb_device_model.h"

using namespace rj::models;
using rj::enums::BluetoothDevice3rdType;
using rj::enums::BluetoothModel;

// Address and Bluetooth model decide equality. Name, signal strength and third-party type may
// change between scans without making a new device, while the same address as ble and as classic
// counts as two.
TEST(BluetoothDeviceModelTest, OneDevicePerAddressAndFlavour) {
    const BluetoothDeviceModel a{QStringLiteral("aa:bb"), QStringLiteral("KA21-1"), -40,
                                 BluetoothModel::ble, std::nullopt};
    BluetoothDeviceModel renamed = a;
    renamed.name = QStringLiteral("KA21-2");
    renamed.rssi = -90;
    renamed.device3rdType = BluetoothDevice3rdType::ivt;
    BluetoothDeviceModel classic = a;
    classic.bluetoothModel = BluetoothModel::classic;
    EXPECT_EQ(a, renamed);
    EXPECT_NE(a, classic);

    // The accessor reads an unset type as common, though the stored field stays empty.
    EXPECT_EQ(a.bluetoothDevice3rdType(), BluetoothDevice3rdType::common);
    const BluetoothDeviceModel nameless{QStringLiteral("aa:bb"), std::nullopt, std::nullopt,
                                        BluetoothModel::classic, std::nullopt};
    // JSON goes through that fallback and writes "common", while the text below shows the raw
    // field as null. A missing name or rssi is null in both.
    EXPECT_EQ(qm::json::dump(nameless.toJson()),
              QByteArray(R"({"address":"aa:bb","name":null,"rssi":null,)"
                         R"("bluetoothModel":"classic","bluetoothDevice3rdType":"common"})"));
    EXPECT_EQ(nameless.toString(),
              QStringLiteral("BluetoothDeviceModel{address: aa:bb, name: null, rssi: null, "
                             "bluetoothModel: BluetoothModel.classic, _bluetoothDevice3rdType: "
                             "null}"));
    EXPECT_EQ(renamed.toString(),
              QStringLiteral("BluetoothDeviceModel{address: aa:bb, name: KA21-2, rssi: -90, "
                             "bluetoothModel: BluetoothModel.ble, _bluetoothDevice3rdType: "
                             "BluetoothDevice3rdType.ivt}"));
}

TEST(WinUsbDeviceModelTest, CarriesTheEnumeratedDeviceBackAndForth) {
    // Given by position: name, vid, pid, address, hardware id, container id and symbolic name.
    // Here the vid comes before the pid, the reverse of WinUsbDeviceModel, so the conversion must
    // map by meaning and not by position.
    const WinUSBPrinterDevice found{QString(),
                                    QStringLiteral("6B4E"),
                                    QStringLiteral("0130"),
                                    QStringLiteral("5&2c5e&0&2"),
                                    QStringLiteral("USBPRINT\\KORV_KA210230"),
                                    QStringLiteral("0f1e2d3c-aaaa-bbbb-cccc-000000000001"),
                                    QStringLiteral("\\\\?\\usb#vid_6b4e&pid_0130#5&2c5e&0&2#{x}")};
    const WinUsbDeviceModel carried = WinUsbDeviceModel::fromWinUSBPrinterDevice(found);
    EXPECT_EQ(carried.usbAddressNumber, found.address);
    EXPECT_EQ(carried.usbSymbolicName, found.symbolic);
    // The round trip must lose nothing, the empty name included.
    EXPECT_EQ(carried.toWinUSBPrinterDevice(), found);
    EXPECT_EQ(qm::json::dump(carried.toJson()),
              QByteArray(R"({"deviceName":"","pid":"0130","vid":"6B4E",)"
                         R"("hardwareId":"USBPRINT\\KORV_KA210230",)"
                         R"("containerId":"0f1e2d3c-aaaa-bbbb-cccc-000000000001",)"
                         R"("usbAddressNumber":"5&2c5e&0&2",)"
                         R"("usbSymbolicName":"\\\\?\\usb#vid_6b4e&pid_0130#5&2c5e&0&2#{x}"})"));
    // An empty name is shown as "-" in the text, whereas the JSON above keeps it as "".
    EXPECT_TRUE(
        found.toString().startsWith(QStringLiteral("WinUSBPrinterDevice(name: -, vid: 6B4E, ")));
}

// The bus number and device address form the id, here "1:5". A new name leaves the device the
// same, but a move from address 5 to 6 makes it another one, even with equal vid and pid.
TEST(MacLibusbDeviceModelTest, IdentifiedByBusPosition) {
    MacLibusbDeviceModel a;
    a.deviceName = QStringLiteral("KA21");
    a.vid = QStringLiteral("0x6b4e");
    a.pid = QStringLiteral("0x0130");
    a.busNumber = 1;
    a.deviceAddress = 5;
    a.hardwareId = QStringLiteral("0x6b4e:0x0130");
    MacLibusbDeviceModel b = a;
    b.deviceName = QStringLiteral("other");
    MacLibusbDeviceModel moved = a;
    moved.deviceAddress = 6;
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_NE(a, moved);
    EXPECT_EQ(a.uniqueIdentifier(), QStringLiteral("1:5"));
    // Text fields that were never set, such as manufacturer, are written as null and their keys
    // are kept.
    EXPECT_EQ(
        qm::json::dump(a.toJson()),
        QByteArray(R"({"deviceName":"KA21","vid":"0x6b4e","pid":"0x0130",)"
                   R"("manufacturer":null,"serialNumber":null,"busNumber":1,)"
                   R"("deviceAddress":5,"hardwareId":"0x6b4e:0x0130","ieee1284DeviceId":null})"));
    // Shorter than the JSON: hardwareId and ieee1284DeviceId are left out, even though hardwareId
    // is set.
    EXPECT_EQ(a.toString(),
              QStringLiteral("MacLibusbDeviceModel{deviceName: KA21, vid: 0x6b4e, pid: 0x0130, "
                             "manufacturer: null, serialNumber: null, busNumber: 1, "
                             "deviceAddress: 5}"));
}

TEST(NetworkDeviceModelsTest, JsonAndTextForms) {
    // Given by position: name, host, port, uuid and ty, the same order as in the JSON and the
    // text.
    const IppDeviceModel ipp{QStringLiteral("Desk"), QStringLiteral("127.0.0.2"), 631,
                             QStringLiteral("u-1"), QStringLiteral("KORDA VARRO27")};
    EXPECT_EQ(qm::json::dump(ipp.toJson()),
              QByteArray(R"({"name":"Desk","host":"127.0.0.2","port":631,"uuid":"u-1",)"
                         R"("ty":"KORDA VARRO27"})"));
    EXPECT_EQ(ipp.toString(), QStringLiteral("IppDeviceModel{name: Desk, host: 127.0.0.2, port: "
                                             "631, uuid: u-1, ty: KORDA VARRO27}"));
    // Given a host alone, the port defaults to 9100, and address() joins the two with a colon.
    const SocketDeviceModel socket{QStringLiteral("127.0.0.3")};
    EXPECT_EQ(socket.port, 9100);
    EXPECT_EQ(socket.address(), QStringLiteral("127.0.0.3:9100"));
}
