#include "ribbonjet/connector/usb/libusb_records.h"

#include <QStringDecoder>
#include <algorithm>
#include <set>
#include <stdexcept>

namespace rj::connector {

using qm::Json;

namespace {

const char* const kTransferNames[] = {"control", "isochronous", "bulk", "interrupt"};
const char* const kAccessNames[] = {"accessible", "requiresAdmin", "requiresZadig", "busy",
                                    "unknown"};

int requiredInt(const Json& m, const char* key) {
    const auto it = m.find(key);
    if (it == m.end() || !it->is_number_integer()) {
        throw std::invalid_argument(std::string("device map: ") + key + " is not an integer");
    }
    return it->get<int>();
}

// An index stored as an integer: in range, or the map is refused.
template <class E>
E indexed(const Json& m, const char* key, int count, E fallback) {
    const auto it = m.find(key);
    if (it == m.end() || it->is_null()) return fallback;
    if (!it->is_number_integer() || it->get<int>() < 0 || it->get<int>() >= count) {
        throw std::invalid_argument(std::string("device map: ") + key + " out of range");
    }
    return E(it->get<int>());
}

std::optional<QString> optionalText(const Json& m, const char* key) {
    const auto it = m.find(key);
    if (it == m.end() || !it->is_string()) return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

Json textOrNull(const std::optional<QString>& t) {
    return t ? Json(t->toStdString()) : Json();
}

QString hex(int v, int width) {
    return QStringLiteral("%1").arg(v, width, 16, QLatin1Char('0'));
}

}  // namespace

QString usbEnumText(UsbTransferType v) {
    return QStringLiteral("UsbTransferType.") + QLatin1String(kTransferNames[int(v)]);
}
QString usbEnumText(UsbDeviceAccessState v) {
    return QStringLiteral("UsbDeviceAccessState.") + QLatin1String(kAccessNames[int(v)]);
}
QString usbEnumText(UsbConnectionState v) {
    return v == UsbConnectionState::connected ? QStringLiteral("UsbConnectionState.connected")
                                              : QStringLiteral("UsbConnectionState.disconnected");
}
QString usbEnumText(UsbSendStatus v) {
    static const char* const names[] = {"preparing", "sending", "completed", "failed"};
    return QStringLiteral("UsbSendStatus.") + QLatin1String(names[int(v)]);
}
QString usbEnumText(UsbEndpointDirection v) {
    return v == UsbEndpointDirection::in ? QStringLiteral("UsbEndpointDirection.in")
                                         : QStringLiteral("UsbEndpointDirection.out");
}

Json UsbEndpointInfo::toMap() const {
    Json m = Json::object();
    m["address"] = address;
    m["maxPacketSize"] = maxPacketSize;
    m["transferType"] = int(transferType);
    m["interfaceNumber"] = interfaceNumber;
    return m;
}

UsbEndpointInfo UsbEndpointInfo::fromMap(const Json& m) {
    if (!m.is_object()) throw std::invalid_argument("endpoint map: not a map");
    UsbEndpointInfo e;
    e.address = requiredInt(m, "address");
    e.maxPacketSize = requiredInt(m, "maxPacketSize");
    e.transferType = indexed(m, "transferType", 4, UsbTransferType::bulk);
    e.interfaceNumber = requiredInt(m, "interfaceNumber");
    return e;
}

QString UsbEndpointInfo::toString() const {
    return QStringLiteral("EP%1 %2 (0x%3) - %4, Max: %5 bytes")
        .arg(address & 0x7f, 2, 10, QLatin1Char('0'))
        .arg(isIn() ? QStringLiteral("IN") : QStringLiteral("OUT"))
        .arg(address, 0, 16)
        .arg(QString::fromLatin1(kTransferNames[int(transferType)]).toUpper())
        .arg(maxPacketSize);
}

Json LibusbDeviceInfo::toMap() const {
    Json eps = Json::array();
    for (const UsbEndpointInfo& e : endpoints) eps.push_back(e.toMap());
    Json m = Json::object();
    m["busNumber"] = busNumber;
    m["deviceAddress"] = deviceAddress;
    m["vendorId"] = vendorId;
    m["productId"] = productId;
    m["manufacturer"] = textOrNull(manufacturer);
    m["product"] = textOrNull(product);
    m["serialNumber"] = textOrNull(serialNumber);
    m["endpointsInfo"] = textOrNull(endpointsInfo);
    m["endpoints"] = eps;
    m["accessState"] = int(accessState);
    m["openErrorCode"] = openErrorCode;
    m["openErrorDesc"] = textOrNull(openErrorDesc);
    m["ieee1284DeviceId"] = textOrNull(ieee1284DeviceId);
    return m;
}

LibusbDeviceInfo LibusbDeviceInfo::fromMap(const Json& m) {
    if (!m.is_object()) throw std::invalid_argument("device map: not a map");
    LibusbDeviceInfo d;
    d.busNumber = requiredInt(m, "busNumber");
    d.deviceAddress = requiredInt(m, "deviceAddress");
    d.vendorId = requiredInt(m, "vendorId");
    d.productId = requiredInt(m, "productId");
    d.manufacturer = optionalText(m, "manufacturer");
    d.product = optionalText(m, "product");
    d.serialNumber = optionalText(m, "serialNumber");
    d.endpointsInfo = optionalText(m, "endpointsInfo");
    if (const auto it = m.find("endpoints"); it != m.end() && it->is_array()) {
        for (const Json& e : *it) d.endpoints.push_back(UsbEndpointInfo::fromMap(e));
    }
    d.accessState = indexed(m, "accessState", 5, UsbDeviceAccessState::unknown);
    if (const auto it = m.find("openErrorCode"); it != m.end() && !it->is_null()) {
        d.openErrorCode = requiredInt(m, "openErrorCode");
    }
    d.openErrorDesc = optionalText(m, "openErrorDesc");
    d.ieee1284DeviceId = optionalText(m, "ieee1284DeviceId");
    return d;
}

Json LibusbDeviceInfo::toJson() const {
    Json eps = Json::array();
    for (const UsbEndpointInfo& e : endpoints) eps.push_back(e.toMap());
    Json m = Json::object();
    m["busNumber"] = busNumber;
    m["deviceAddress"] = deviceAddress;
    m["vendorId"] = ("0x" + QString::number(vendorId, 16)).toStdString();
    m["productId"] = ("0x" + QString::number(productId, 16)).toStdString();
    m["manufacturer"] = textOrNull(manufacturer);
    m["product"] = textOrNull(product);
    m["serialNumber"] = textOrNull(serialNumber);
    m["endpointsInfo"] = textOrNull(endpointsInfo);
    m["endpoints"] = eps;
    m["ieee1284DeviceId"] = textOrNull(ieee1284DeviceId);
    return m;
}

QString LibusbDeviceInfo::toString() const {
    return QStringLiteral("Bus %1 Device %2: VID:PID %3:%4 - %5 (%6)")
        .arg(busNumber, 3, 10, QLatin1Char('0'))
        .arg(deviceAddress, 3, 10, QLatin1Char(' '))
        .arg(hex(vendorId, 4), hex(productId, 4), product.value_or(QStringLiteral("Unknown")),
             manufacturer.value_or(QStringLiteral("Unknown")));
}

std::vector<int> LibusbDeviceInfo::interfaceNumbers() const {
    std::set<int> numbers;
    for (const UsbEndpointInfo& e : endpoints) numbers.insert(e.interfaceNumber);
    return {numbers.begin(), numbers.end()};
}

std::vector<UsbEndpointInfo> LibusbDeviceInfo::getBulkInEndpoints(int interfaceNumber) const {
    std::vector<UsbEndpointInfo> out;
    for (const UsbEndpointInfo& e : endpoints) {
        if (e.transferType == UsbTransferType::bulk && e.isIn() &&
            (interfaceNumber < 0 || e.interfaceNumber == interfaceNumber)) {
            out.push_back(e);
        }
    }
    return out;
}

std::optional<UsbEndpointInfo> LibusbDeviceInfo::getFirstBulkInEndpoint(int interfaceNumber) const {
    const std::vector<UsbEndpointInfo> all = getBulkInEndpoints(interfaceNumber);
    if (all.empty()) return std::nullopt;
    return all.front();
}

std::vector<UsbEndpointInfo> LibusbDeviceInfo::getBulkOutEndpoints() const {
    std::vector<UsbEndpointInfo> out;
    for (const UsbEndpointInfo& e : endpoints) {
        if (e.transferType == UsbTransferType::bulk && e.isOut()) out.push_back(e);
    }
    return out;
}

std::optional<UsbEndpointInfo> LibusbDeviceInfo::getFirstBulkOutEndpoint() const {
    const std::vector<UsbEndpointInfo> all = getBulkOutEndpoints();
    if (all.empty()) return std::nullopt;
    return all.front();
}

QString UsbScanEvent::toString() const {
    return QStringLiteral("UsbScanEvent(devices: %1, timestamp: %2)")
        .arg(devices.size())
        .arg(timestamp.toString(Qt::ISODateWithMs));
}

QString UsbConnectionStateEvent::toString() const {
    return QStringLiteral("UsbConnectionStateEvent(state: %1, device: %2, timestamp: %3)")
        .arg(usbEnumText(state), device ? device->toString() : QStringLiteral("null"),
             timestamp.toString(Qt::ISODateWithMs));
}

QString UsbDataReceivedEvent::toHex() const {
    return QString::fromLatin1(data.toHex(' '));
}

QString UsbDataReceivedEvent::toText() const {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(data);
    if (utf8.hasError()) return QStringLiteral("[无法解码为文本: invalid UTF-8]");
    return text;
}

QString UsbDataReceivedEvent::toReadableString() const {
    return QStringLiteral("[%1] EP%2: Hex: %3 | Text: %4")
        .arg(timestamp.toString(Qt::ISODateWithMs), hex(endpoint, 2), toHex(), toText());
}

double UsbSendProgressEvent::percent() const {
    return total < 1 ? 0.0 : double(transferred) / double(total) * 100.0;
}

QString UsbSendProgressEvent::toString() const {
    return QStringLiteral(
               "UsbSendProgressEvent(status: %1, progress: %2%, "
               "endpoint: %3, error: %4, "
               "timestamp: %5)")
        .arg(usbEnumText(status))
        .arg(percent(), 0, 'f', 1)
        .arg(endpoint)
        .arg(errorMessage.value_or(QStringLiteral("null")), timestamp.toString(Qt::ISODateWithMs));
}

}  // namespace rj::connector
