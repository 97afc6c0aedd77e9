/*
 * Builds printer devices from a small template and a chosen set of link records, then checks what
 * the device derives from them: id, address, name, equality, network set-up, paper width, icon and
 * text forms. The link types and the link records are set separately, so a test can list a link
 * without its record or fill a record whose link isn't listed. Those mismatches are where most of
 * the rules show.
 */
#include "ribbonjet/models/printer_device_model.h"

#include <gtest/gtest.h>

using namespace rj::models;
using rj::enums::ConnectType;
using rj::enums::DeviceISA;

namespace {

// The defaults describe a Bluetooth LE model that is 384 dots wide at 8 dots per mm, so 48 mm.
// Callers override just the links or the width. The icon path is built from the name, and the icon
// test relies on that.
PrinterInfoTemplatePtr makeTemplate(const QString& name,
                                    std::vector<ConnectType> links = {ConnectType::ble},
                                    int widthDots = 384, int dotsPerMM = 8) {
    return std::make_shared<const BasePrinterInfoTemplate>(PrinterInfoTemplateFields{
        .factoryName = name,
        .customerName = name,
        .isas = {DeviceISA::TSPL},
        .connectTypes = std::move(links),
        .printerNameRegExp = QStringLiteral("^") + name,
        .maxPaperWidthInDots = widthDots,
        .dotsPerMM = dotsPerMM,
        .localIconPath = QStringLiteral("assets/printer_icons/") + name + QStringLiteral(".png"),
    });
}

// Switches for the records makeDevice fills in. They say nothing about the listed link types,
// which are passed apart from them.
struct Records {
    bool bluetooth = false;
    bool ipp = false;
    bool winUsb = false;
    // Read only when winUsb is set; an empty text stands for a USB device without a container id.
    QString containerId = QStringLiteral("c-1");
    bool libusb = false;
    bool socket = false;
};

// Records go in whether or not their link is in types, so the caller decides if the two agree.
PrinterDeviceModel makeDevice(std::vector<ConnectType> types, const Records& r) {
    PrinterDeviceModel d(makeTemplate(QStringLiteral("KA21")), std::move(types));
    if (r.bluetooth) {
        d.bluetoothDeviceModels.push_back({QStringLiteral("aa:bb:cc"), QStringLiteral("KA21-0001"),
                                           -60, rj::enums::BluetoothModel::ble, std::nullopt});
    }
    if (r.ipp) {
        d.ippDeviceModel = IppDeviceModel{QStringLiteral("Front desk"), QStringLiteral("127.0.0.2"),
                                          631, QStringLiteral("uuid-7"), QStringLiteral("KC33")};
    }
    if (r.winUsb) {
        // Fields are given by position: name, pid, vid, hardware id, container id, address and
        // symbolic name. The pid comes before the vid here.
        d.winUsbDeviceModel = WinUsbDeviceModel{
            QStringLiteral("USB KA21"),    QStringLiteral("0130"), QStringLiteral("6B4E"),
            QStringLiteral("USBPRINT\\X"), r.containerId,          QStringLiteral("5&1"),
            QStringLiteral("\\\\?\\usb#1")};
    }
    if (r.libusb) {
        MacLibusbDeviceModel m;
        m.deviceName = QStringLiteral("Libusb KA21");
        m.busNumber = 1;
        m.deviceAddress = 5;
        d.macLibusbDeviceModel = m;
    }
    // Just the host is given, so the port keeps its default, which the tests expect to be 9100.
    if (r.socket) d.socketDeviceModel = SocketDeviceModel{QStringLiteral("127.0.0.3")};
    return d;
}

}  // namespace

TEST(PrinterDeviceModelTest, IdentityComesFromTheFirstLinkInPriorityOrder) {
    using C = ConnectType;
    // Stands in for a missing name, so that the table can tell it from an empty one.
    const QString none = QStringLiteral("<none>");
    // Priority runs Bluetooth, access point, Windows USB, libusb, socket, whatever the order in
    // types: {wifiAp, ble} still gives "aa:bb:cc". A record counts only if its link is listed, so
    // {ble} with just an IPP record has an empty id. Id and address can differ: an access point is
    // identified by its uuid but addressed as host:port, and without a record the id is empty
    // while the address reads "null:null". A USB device without a container id keeps its name
    // though its id is empty.
    const struct {
        const char* label;
        std::vector<C> types;
        Records records;
        QString uniqueId;
        QString address;
        QString name;
    } cases[] = {
        {"ble", {C::ble}, {.bluetooth = true}, "aa:bb:cc", "aa:bb:cc", "KA21-0001"},
        {"classic",
         {C::classicBluetooth},
         {.bluetooth = true},
         "aa:bb:cc",
         "aa:bb:cc",
         "KA21-0001"},
        {"ble listed after ap",
         {C::wifiAp, C::ble},
         {.bluetooth = true, .ipp = true},
         "aa:bb:cc",
         "aa:bb:cc",
         "KA21-0001"},
        {"ble without record", {C::ble}, {.ipp = true}, "", "", none},
        {"ap", {C::wifiAp}, {.ipp = true}, "uuid-7", "127.0.0.2:631", "Front desk"},
        {"ap without record", {C::wifiAp}, {}, "", "null:null", none},
        {"ap before usb",
         {C::winUsb, C::wifiAp},
         {.ipp = true, .winUsb = true},
         "uuid-7",
         "127.0.0.2:631",
         "Front desk"},
        {"usb", {C::winUsb}, {.winUsb = true}, "c-1", "c-1", "USB KA21"},
        {"usb without container",
         {C::winUsb},
         {.winUsb = true, .containerId = ""},
         "",
         "",
         "USB KA21"},
        {"usb before libusb",
         {C::macLibusb, C::winUsb},
         {.winUsb = true, .libusb = true},
         "c-1",
         "c-1",
         "USB KA21"},
        {"libusb", {C::macLibusb}, {.libusb = true}, "1:5", "1:5", "Libusb KA21"},
        {"libusb before socket",
         {C::socket, C::macLibusb},
         {.libusb = true, .socket = true},
         "1:5",
         "1:5",
         "Libusb KA21"},
        {"socket", {C::socket}, {.socket = true}, "127.0.0.3:9100", "127.0.0.3:9100", none},
        {"socket without record", {C::socket}, {}, "", "", none},
        {"unknown link", {C::unknown}, {.bluetooth = true}, "", "", none},
        {"no link", {}, {.bluetooth = true}, "", "", none},
    };
    for (const auto& c : cases) {
        const PrinterDeviceModel d = makeDevice(c.types, c.records);
        EXPECT_EQ(d.deviceUniqueId(), c.uniqueId) << c.label;
        EXPECT_EQ(d.deviceAddress(), c.address) << c.label;
        EXPECT_EQ(d.deviceName().value_or(none), c.name) << c.label;
    }
}

TEST(PrinterDeviceModelTest, RecordsAreOneWhenTheirAddressesAre) {
    // Without a container id both devices have an empty address, and two empty addresses still
    // compare equal.
    PrinterDeviceModel a = makeDevice({ConnectType::winUsb}, {.winUsb = true, .containerId = ""});
    PrinterDeviceModel b = makeDevice({ConnectType::winUsb}, {.winUsb = true, .containerId = ""});
    // A different template must not split them, as the template takes no part in equality or in
    // the hash.
    b.setPrinterInfoTemplate(makeTemplate(QStringLiteral("KD11")));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    // The template is the same on both sides here; the addresses "aa:bb:cc" and "c-1" make the
    // difference.
    const PrinterDeviceModel overBle = makeDevice({ConnectType::ble}, {.bluetooth = true});
    const PrinterDeviceModel overUsb = makeDevice({ConnectType::winUsb}, {.winUsb = true});
    EXPECT_NE(overBle, overUsb);
    // A null template is refused on construction and by the setter, so neither way leaves a device
    // without one.
    EXPECT_THROW(PrinterDeviceModel(nullptr, {ConnectType::ble}), std::invalid_argument);
    EXPECT_THROW(a.setPrinterInfoTemplate(nullptr), std::invalid_argument);
}

TEST(PrinterDeviceModelTest, NetworkSetUpWidthAndIcon) {
    // Set-up is needed when the model can use the access point but wasn't found on it. In the
    // first row it was found over ble, so true; in the second it was already reached over wifiAp,
    // so false; the third model has no such link at all.
    const struct {
        std::vector<ConnectType> modelLinks;
        std::vector<ConnectType> foundOn;
        bool needsNetwork;
    } network[] = {
        {{ConnectType::wifiAp}, {ConnectType::ble}, true},
        {{ConnectType::wifiAp, ConnectType::ble}, {ConnectType::wifiAp}, false},
        {{ConnectType::ble}, {ConnectType::ble}, false},
    };
    for (const auto& c : network) {
        const PrinterDeviceModel d(makeTemplate(QStringLiteral("AP"), c.modelLinks), c.foundOn);
        EXPECT_EQ(d.needConfigNetwork(), c.needsNetwork);
    }

    // Dots divided by dots per mm, rounded to two decimals: 500 / 12 = 41.666... becomes 41.67 and
    // 1 / 3 becomes 0.33. The comparison below allows just a few units in the last place, so an
    // unrounded result would fail.
    const struct {
        int dots;
        int dotsPerMM;
        double mm;
    } widths[] = {{384, 12, 32.0}, {500, 12, 41.67}, {576, 8, 72.0}, {1, 3, 0.33}};
    for (const auto& w : widths) {
        const PrinterDeviceModel d(
            makeTemplate(QStringLiteral("W"), {ConnectType::ble}, w.dots, w.dotsPerMM),
            {ConnectType::ble});
        EXPECT_DOUBLE_EQ(d.maxPaperWidthInMM(), w.mm) << w.dots << "/" << w.dotsPerMM;
    }

    const PrinterDeviceModel withIcon(makeTemplate(QStringLiteral("KA21")), {ConnectType::ble});
    EXPECT_EQ(withIcon.printerLocalIconProvider(),
              (SdkAssetImage{QStringLiteral("ribbonjet"),
                             QStringLiteral("assets/printer_icons/KA21.png")}));
    // Copies the fields of a good template and blanks the path, so the icon is the one difference
    // between the two devices. The shared template is const, so a new one has to be built.
    PrinterInfoTemplateFields bare = withIcon.printerInfoTemplate().fields();
    bare.localIconPath = QString();
    const PrinterDeviceModel withoutIcon(
        std::make_shared<const BasePrinterInfoTemplate>(std::move(bare)), {ConnectType::ble});
    EXPECT_EQ(withoutIcon.printerLocalIconProvider(), PrinterIconUtils::defaultIconProvider());
}

TEST(PrinterDeviceModelTest, JsonAndTextForms) {
    const PrinterDeviceModel d = makeDevice({ConnectType::socket}, {.socket = true});
    const qm::Json j = d.toJson();
    // The order of the keys is part of the check. It isn't alphabetical, so the JSON type must
    // keep the order of insertion.
    std::vector<std::string> keys;
    for (const auto& [k, v] : j.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"printerInfoTemplate", "availableConnectTypes",
                                              "bluetoothDeviceModels", "ippDeviceModel",
                                              "winUsbDeviceModel", "macLibusbDeviceModel",
                                              "socketDeviceModel"}));
    EXPECT_EQ(j["printerInfoTemplate"]["customerName"], "KA21");
    EXPECT_EQ(qm::json::dump(j["availableConnectTypes"]), QByteArray(R"(["socket"])"));
    // An empty list of Bluetooth records is written as null, not as [].
    EXPECT_TRUE(j["bluetoothDeviceModels"].is_null());
    EXPECT_EQ(qm::json::dump(j["socketDeviceModel"]),
              QByteArray(R"({"host":"127.0.0.3","port":9100})"));
    // The template appears by its name alone, not with all its fields, and the links carry their
    // enum prefix, unlike the bare "socket" in the JSON. The rest of the text is left open.
    EXPECT_TRUE(d.toString().startsWith(
        QStringLiteral("PrinterDeviceModel{printerInfoTemplate: KA21, availableConnectTypes: "
                       "[ConnectType.socket], ")));
}
