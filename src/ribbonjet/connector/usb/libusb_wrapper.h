#pragma once
// The only code that drives libusb: one context, at most one open device,
// interfaces, bulk, interrupt and control transfers, the departure of the open
// device through hot-plug, and the scan for printer-class devices. Lives on the
// libusb worker thread, which calls it one operation at a time; every operation
// answers with a libusb code and never throws.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/json.h"
#include "ribbonjet/connector/usb/libusb_api.h"
#include "ribbonjet/connector/usb/libusb_records.h"

class QTimer;

namespace rj::connector {

struct TransferResult {
    int transferred = 0;
    int code = 0;
    QByteArray data;  // for an IN transfer: the buffer with what was read copied in
};

class LibusbWrapper {
public:
    static constexpr int kSuccess = 0;
    static constexpr int kIoError = -1;
    static constexpr int kNoDevice = -4;
    static constexpr int kTimeout = -7;
    static constexpr int kPipe = -9;
    static constexpr int kNotSupported = -12;
    static constexpr int kPrinterClass = 7;
    static constexpr int kOpenRetryMs = 100;
    static constexpr int kEventPollMs = 100;
    // The scan's bounds.
    static constexpr int kMaxInterfaces = 5;
    static constexpr int kMaxAltSettings = 3;
    static constexpr int kMaxEndpoints = 5;
    static constexpr int kStringBuffer = 256;
    static constexpr int kDeviceIdTimeoutMs = 5000;

    // Created on the thread that will call it.
    explicit LibusbWrapper(std::shared_ptr<LibusbApi> api);
    ~LibusbWrapper();
    LibusbWrapper(const LibusbWrapper&) = delete;
    LibusbWrapper& operator=(const LibusbWrapper&) = delete;

    int init();
    void exit();
    bool isInitialized() const { return initialized_; }

    int openDevice(int busNumber, int deviceAddress);
    void closeDevice();
    const std::optional<LibusbDeviceInfo>& currentDevice() const { return current_; }

    int claimInterface(int number);
    int releaseInterface(int number);
    // OUT endpoints send data; IN endpoints read into a buffer of data's length.
    TransferResult bulkTransfer(int endpoint, const QByteArray& data, int timeoutMs);
    TransferResult interruptTransfer(int endpoint, const QByteArray& data, int timeoutMs);
    // Bit 7 of the request type set: device to host, read into a buffer of data's
    // length.
    TransferResult controlTransfer(int requestType, int request, int value, int index,
                                   const QByteArray& data, int timeoutMs);

    int registerHotplugCallback();
    void unregisterHotplugCallback();
    bool hotplugRegistered() const { return hotplugHandle_.has_value(); }
    // Where events for the UI thread go (the open device left).
    void setMainIsolateSendPort(std::function<void(qm::Json)> toUi) { toUi_ = std::move(toUi); }

    static QString errorToString(int code);

    // Every device with a printer-class interface that can be opened; never
    // fails.
    std::vector<LibusbDeviceInfo> getDeviceListInfo();

    // Exposed for tests of the id rules.
    static std::optional<QString> extractDeviceIdField(const QString& deviceId, const QString& key);
    static QString cleanString(const QString& text);

private:
    TransferResult transfer(bool interrupt, int endpoint, const QByteArray& data, int timeoutMs);
    void handleEventsOnce();
    void onDeviceLeft(int bus, int address);
    std::optional<QString> getIEEE1284DeviceIdForScan(LibusbApi::Handle h, int interfaceNumber);
    std::optional<QString> stringFor(LibusbApi::Handle h, int index);

    std::shared_ptr<LibusbApi> api_;
    std::unique_ptr<QObject> context_;  // the worker thread's: hot-plug notices land here
    QTimer* eventTimer_ = nullptr;
    bool initialized_ = false;
    LibusbApi::Handle handle_ = nullptr;
    std::optional<LibusbDeviceInfo> current_;
    std::optional<int> hotplugHandle_;
    std::function<void(qm::Json)> toUi_;
};

}  // namespace rj::connector
