#pragma once
// The value types of the libusb transport: the device record with the endpoints
// of its printer interface, which crosses from the worker to the UI thread as a
// map, and the four events of the bulk facade. Immutable values.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

#include "foundation/json.h"

namespace rj::connector {

// The USB bmAttributes numbering; stored by index.
enum class UsbTransferType { control = 0, isochronous = 1, bulk = 2, interrupt = 3 };
// Stored by index; the scan produces accessible, a record made elsewhere
// unknown.
enum class UsbDeviceAccessState { accessible = 0, requiresAdmin, requiresZadig, busy, unknown };
enum class UsbConnectionState { disconnected = 0, connected };
enum class UsbSendStatus { preparing, sending, completed, failed };
enum class UsbEndpointDirection { in, out };

// "UsbTransferType.bulk" and so on.
QString usbEnumText(UsbTransferType v);
QString usbEnumText(UsbDeviceAccessState v);
QString usbEnumText(UsbConnectionState v);
QString usbEnumText(UsbSendStatus v);
QString usbEnumText(UsbEndpointDirection v);

struct UsbEndpointInfo {
    int address = 0;  // bit 7 set: IN
    int maxPacketSize = 0;
    UsbTransferType transferType = UsbTransferType::bulk;
    int interfaceNumber = 0;

    bool isIn() const { return (address & 0x80) != 0; }
    bool isOut() const { return !isIn(); }
    UsbEndpointDirection direction() const {
        return isIn() ? UsbEndpointDirection::in : UsbEndpointDirection::out;
    }
    qm::Json toMap() const;
    // std::invalid_argument when a key is missing, not an integer or out of
    // range.
    static UsbEndpointInfo fromMap(const qm::Json& m);
    // "EP01 IN (0x81) - BULK, Max: 64 bytes"
    QString toString() const;
    bool operator==(const UsbEndpointInfo&) const = default;
};

struct LibusbDeviceInfo {
    int busNumber = 0;
    int deviceAddress = 0;
    int vendorId = 0;
    int productId = 0;
    std::optional<QString> manufacturer;
    std::optional<QString> product;
    std::optional<QString> serialNumber;
    std::optional<QString> endpointsInfo;
    std::vector<UsbEndpointInfo> endpoints;
    UsbDeviceAccessState accessState = UsbDeviceAccessState::unknown;
    int openErrorCode = 0;
    std::optional<QString> openErrorDesc;
    std::optional<QString> ieee1284DeviceId;

    qm::Json toMap() const;
    // std::invalid_argument when one of the four integer keys is missing or not
    // an integer, or an index is out of range; missing optional keys take their
    // defaults.
    static LibusbDeviceInfo fromMap(const qm::Json& m);
    // Ids as "0x" and lower-case hexadecimal without leading zeros; no access or
    // open fields.
    qm::Json toJson() const;
    // "Bus 001 Device   5: VID:PID 0483:5740 - QM-L1 (QM)"
    QString toString() const;

    // Distinct, ascending.
    std::vector<int> interfaceNumbers() const;
    // Of that interface; a negative number means every interface.
    std::vector<UsbEndpointInfo> getBulkInEndpoints(int interfaceNumber = -1) const;
    std::optional<UsbEndpointInfo> getFirstBulkInEndpoint(int interfaceNumber = -1) const;
    std::vector<UsbEndpointInfo> getBulkOutEndpoints() const;
    std::optional<UsbEndpointInfo> getFirstBulkOutEndpoint() const;

    bool operator==(const LibusbDeviceInfo&) const = default;
};

struct UsbScanEvent {
    std::vector<LibusbDeviceInfo> devices;
    QDateTime timestamp = QDateTime::currentDateTime();
    QString toString() const;
};

struct UsbConnectionStateEvent {
    UsbConnectionState state = UsbConnectionState::disconnected;
    std::optional<LibusbDeviceInfo> device;
    QDateTime timestamp = QDateTime::currentDateTime();
    QString toString() const;
};

struct UsbDataReceivedEvent {
    QByteArray data;
    int endpoint = 0;
    QDateTime timestamp = QDateTime::currentDateTime();
    // Two lower-case hexadecimal digits a byte, separated by blanks.
    QString toHex() const;
    // The bytes as strict UTF-8, else "[无法解码为文本: " and the reason.
    QString toText() const;
    QString toReadableString() const;
};

struct UsbSendProgressEvent {
    UsbSendStatus status = UsbSendStatus::preparing;
    int total = 0;
    int transferred = 0;
    int endpoint = 0;
    std::optional<QString> errorMessage;
    QDateTime timestamp = QDateTime::currentDateTime();
    // transferred ÷ total × 100, 0 for a total below 1.
    double percent() const;
    QString toString() const;
};

}  // namespace rj::connector
