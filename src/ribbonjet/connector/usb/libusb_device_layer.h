#pragma once
// The device layer the libusb worker drives: list printer-class devices, open one, claim an
// interface, bulk transfers. LibusbDeviceLayer calls libusb (linked at build time); tests put
// a scripted layer in its place. Used from the worker thread only.

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace rj::connector {

struct UsbEndpoint {
    int address = 0;  // bit 7 set: IN
    int interfaceNumber = 0;
    bool bulk = true;
};

struct LibusbDeviceInfo {
    int busNumber = 0;
    int deviceAddress = 0;
    int vendorId = 0;
    int productId = 0;
    QString product;
    QString manufacturer;
    QString serialNumber;
    std::optional<QString> ieee1284DeviceId;
    std::vector<UsbEndpoint> endpoints;

    std::optional<int> firstBulkOut() const;
    std::optional<int> firstBulkIn() const;
};

struct TransferResult {
    int transferred = 0;
    int code = 0;     // libusb's: 0 success, -7 time-out, -4 no device, -1 I/O error
    QByteArray data;  // what an IN transfer read
};

class UsbDeviceLayer {
public:
    static constexpr int kTimeout = -7;
    static constexpr int kNoDevice = -4;
    static constexpr int kIoError = -1;

    virtual ~UsbDeviceLayer() = default;
    virtual int init() = 0;
    virtual std::vector<LibusbDeviceInfo> deviceList() = 0;
    virtual int open(int busNumber, int deviceAddress) = 0;
    virtual void close() = 0;
    virtual int claimInterface(int number) = 0;
    virtual int releaseInterface(int number) = 0;
    // OUT endpoints send `data`; IN endpoints read up to `length` bytes.
    virtual TransferResult bulkTransfer(int endpoint, const QByteArray& data, int length,
                                        int timeoutMs) = 0;
    static QString errorText(int code);
};

// Creates libusb's layer; never null.
std::unique_ptr<UsbDeviceLayer> makeLibusbDeviceLayer();

}  // namespace rj::connector
