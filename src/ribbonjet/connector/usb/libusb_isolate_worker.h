#pragma once
// The libusb worker: one long-lived thread owns the USB device layer, because
// every libusb call blocks. The UI thread and the worker share no state; they
// exchange JSON messages. Each request carries a fresh id and gets exactly one
// response; reads of the continuous receive loop and a printer's departure
// arrive as events.

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QThread>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "foundation/async/pending.h"
#include "foundation/async/stream.h"
#include "foundation/json.h"
#include "ribbonjet/connector/usb/libusb_api.h"
#include "ribbonjet/connector/usb/libusb_records.h"

namespace rj::connector {

struct LibusbIsolateResponse {
    int messageId = 0;
    bool success = false;
    qm::Json data;  // null when there is none
    std::optional<QString> error;

    qm::Json toMap() const;
    // std::invalid_argument when "messageId" or "success" has the wrong kind.
    static LibusbIsolateResponse fromMap(const qm::Json& m);
};

// Bytes in a message travel as one binary value, copied once between the
// threads. A list of integers 0 to 255 is still read (each taken modulo 256,
// anything else as 0).
qm::Json usbBytesToJson(const QByteArray& bytes);
QByteArray usbBytesFromJson(const qm::Json& value);

class LibusbIsolateWorker {
public:
    static constexpr int kRequestTimeoutMs = 30000;
    // How long the worker may take to report ready after it was spawned.
    static constexpr int kStartTimeoutMs = 5000;

    // Builds the libusb functions the worker's device layer calls; runs on the
    // worker thread.
    using LayerFactory = std::function<std::shared_ptr<LibusbApi>()>;

    static LibusbIsolateWorker& instance();
    explicit LibusbIsolateWorker(LayerFactory makeLayer);
    ~LibusbIsolateWorker();
    LibusbIsolateWorker(const LibusbIsolateWorker&) = delete;
    LibusbIsolateWorker& operator=(const LibusbIsolateWorker&) = delete;

    // True once the worker thread runs and has reported ready (also when it
    // already did); false, with the worker torn down, when it did not report
    // within kStartTimeoutMs.
    QCoro::Task<bool> start();
    // Asks the worker to finish, lets it end its current call, and fails what is
    // pending.
    QCoro::Task<void> stop();
    bool isRunning() const { return ready_; }

    // The response to this request; a response with success false is a normal
    // result. Throws std::logic_error "工作线程未启动" without a worker and
    // std::runtime_error "请求超时: <type>" after kRequestTimeoutMs without a
    // response.
    QCoro::Task<LibusbIsolateResponse> sendRequest(QString type,
                                                   qm::Json params = qm::Json::object());
    // Sends a raw message as the worker receives it (tests of the protocol).
    void sendRaw(qm::Json message);
    qm::Stream<qm::Json> eventStream() { return events_.stream(); }
    std::vector<int> pendingIds() const;

private:
    class Worker;
    static constexpr int kStopWaitMs = 2000;
    void onMessage(const qm::Json& m, int generation);

    LayerFactory makeLayer_;
    QThread* thread_ = nullptr;
    bool ready_ = false;
    std::optional<qm::Pending<void>> readySignal_;
    QPointer<QObject> worker_;
    std::unique_ptr<QObject> inbox_;  // lives on the UI thread
    int nextMessageId_ = 0;
    int generation_ = 0;  // of the current worker; messages of an older one are dropped
    std::map<int, qm::Pending<LibusbIsolateResponse>> pending_;
    qm::StreamController<qm::Json> events_{qm::StreamKind::broadcast};
};

}  // namespace rj::connector
