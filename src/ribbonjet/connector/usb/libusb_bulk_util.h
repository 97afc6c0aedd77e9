#pragma once
// The USB bulk facade over the libusb worker: start it, list printers, open one and claim
// its interface, write in chunks (each with its own time-out, a partial transfer going on
// from where it stopped) and keep a receive loop running on the bulk IN endpoint.

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "foundation/async/stream.h"
#include "ribbonjet/connector/usb/libusb_isolate_worker.h"

namespace rj::connector {

class LibusbBulkUtil {
public:
    static constexpr int kChunk = 4096;
    static constexpr int kChunkTimeoutMs = 5000;
    static constexpr int kReadBuffer = 64;
    static constexpr int kReadTimeoutMs = 10;

    static LibusbBulkUtil& instance();
    explicit LibusbBulkUtil(LibusbIsolateWorker& worker) : worker_(worker) {}

    QCoro::Task<bool> initialize();
    QCoro::Task<std::vector<LibusbDeviceInfo>> scanOnce();
    QCoro::Task<bool> connect(LibusbDeviceInfo device);
    QCoro::Task<void> disconnect();
    bool isConnected() const { return connected_.has_value(); }
    const std::optional<LibusbDeviceInfo>& connectedDevice() const { return connected_; }

    // Every byte to the endpoint; progress gets the share sent after each transfer. Throws
    // std::runtime_error with the reason when a chunk makes no progress within its time-out
    // or the transfer fails; PrinterDisconnectException when the printer is gone.
    QCoro::Task<void> sendData(QByteArray data, int endpoint, std::function<void(double)> progress);
    QCoro::Task<bool> startDataReceiving(int endpoint);
    QCoro::Task<void> stopDataReceiving();

    qm::Stream<QByteArray> received() { return received_.stream(); }
    // The open printer left (its reads failed or the worker saw it go).
    qm::Stream<bool> disconnected() { return gone_.stream(); }

private:
    void onEvent(const qm::Json& e);

    LibusbIsolateWorker& worker_;
    bool initialized_ = false;
    std::optional<LibusbDeviceInfo> connected_;
    std::optional<int> claimed_;
    qm::StreamSubscription events_;
    qm::StreamController<QByteArray> received_{qm::StreamKind::broadcast};
    qm::StreamController<bool> gone_{qm::StreamKind::broadcast};
};

}  // namespace rj::connector
