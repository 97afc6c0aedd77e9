#pragma once
// The UI-thread face of the libusb transport: starts the worker, scans once or every second,
// opens a printer and claims the interface that holds its bulk endpoints, writes with send
// status events (in chunks, each with its own time-out, a partial transfer going on from
// where it stopped), keeps a receive loop on the bulk IN endpoint and reports every end of
// the connection. Everything it does to the device is a request to the worker.

#include <qcoro/qcorotask.h>

#include <optional>

#include "foundation/async/clock.h"
#include "foundation/async/stream.h"
#include "ribbonjet/connector/usb/libusb_isolate_worker.h"
#include "ribbonjet/connector/usb/libusb_records.h"

namespace rj::connector {

class LibusbBulkUtil {
public:
    static constexpr int kScanIntervalMs = 1000;
    // A job goes out in chunks, each of which must move within the time-out: one transfer
    // for a whole job would fail any job a slow printer takes longer than that to accept.
    static constexpr int kChunk = 4096;
    static constexpr int kChunkTimeoutMs = 5000;
    static constexpr int kReadBuffer = 64;
    static constexpr int kReadTimeoutMs = 10;
    static constexpr int kDefaultBulkIn = 0x81;
    static constexpr int kPreferredOut = 0x02;
    static constexpr int kStopReceivingWaitMs = 50;
    static constexpr int kPauseBeforeWriteMs = 100;
    static constexpr int kResumeAfterWriteMs = 20;

    static LibusbBulkUtil& instance();
    explicit LibusbBulkUtil(LibusbIsolateWorker& worker) : worker_(worker) {}

    QCoro::Task<bool> initialize();

    // One scan now, then one a second until stopScanning; each successful scan is a
    // UsbScanEvent (an empty one too).
    QCoro::Task<bool> startScanning();
    void stopScanning();
    QCoro::Task<void> scanOnce();
    bool isScanning() const { return scanning_; }

    // True only once an interface was claimed.
    QCoro::Task<bool> connect(LibusbDeviceInfo device);
    QCoro::Task<void> disconnect();
    // preparing, sending (also after each chunk) and completed or failed; a printer that
    // leaves during the write ends the connection instead of failing the write.
    QCoro::Task<bool> sendData(QByteArray data, int endpoint);
    QCoro::Task<bool> startDataReceiving(std::optional<int> endpoint = std::nullopt);
    QCoro::Task<void> stopDataReceiving();

    UsbConnectionState connectionState() const {
        return connected_ ? UsbConnectionState::connected : UsbConnectionState::disconnected;
    }
    bool isConnected() const { return connected_.has_value(); }
    const std::optional<LibusbDeviceInfo>& connectedDevice() const { return connected_; }
    std::optional<int> claimedInterface() const { return claimed_; }
    bool isReceivingData() const { return receiving_; }

    qm::Stream<UsbScanEvent> scanStream() { return scan_.stream(); }
    qm::Stream<UsbConnectionStateEvent> connectionStateStream() { return state_.stream(); }
    qm::Stream<UsbDataReceivedEvent> dataReceiveStream() { return data_.stream(); }
    qm::Stream<UsbSendProgressEvent> sendProgressStream() { return progress_.stream(); }

    // The interface holding both usual printer endpoints first, then the interface of every
    // endpoint of the record in order, else interface 0.
    static std::vector<int> interfacesToTry(const LibusbDeviceInfo& device);
    static std::optional<int> findInterfaceWithEndpoints(const LibusbDeviceInfo& device,
                                                         const std::vector<int>& addresses);

private:
    QCoro::Task<void> performScan();
    int defaultBulkInEndpoint() const;
    void onEvent(const qm::Json& e);
    void handleDeviceDisconnected();
    void sendProgress(UsbSendStatus status, int total, int transferred, int endpoint,
                      std::optional<QString> error = std::nullopt);
    QCoro::Task<void> resumeReceiving(bool wasOn);

    LibusbIsolateWorker& worker_;
    bool initialized_ = false;
    bool scanning_ = false;
    bool receiving_ = false;
    std::optional<LibusbDeviceInfo> connected_;
    std::optional<int> claimed_;
    std::optional<int> receiveEndpoint_;
    qm::Timer scanTimer_;
    qm::StreamSubscription events_;
    qm::StreamController<UsbScanEvent> scan_{qm::StreamKind::broadcast};
    qm::StreamController<UsbConnectionStateEvent> state_{qm::StreamKind::broadcast};
    qm::StreamController<UsbDataReceivedEvent> data_{qm::StreamKind::broadcast};
    qm::StreamController<UsbSendProgressEvent> progress_{qm::StreamKind::broadcast};
};

}  // namespace rj::connector
