// g++ 12 at -O2 reports the error slot of copied stream events as maybe uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "ribbonjet/connector/usb/win_usb_connector.h"

#include <qcoro/qcorofuture.h>

#include <QtConcurrent/QtConcurrentRun>
#include <stdexcept>

#include "foundation/app_logger.h"
#include "ribbonjet/models/rj_logger.h"
#include "ribbonjet/printer_info_template/printer_templates_util.h"

namespace rj::connector {

using enums::ConnectionState;
using models::RJLogger;

// One startScan call: its own stream and the timer for its next pass. scans_ holds the owning
// reference between passes.
struct WinUSBConnector::Scan {
    qm::StreamController<models::PrinterDeviceModel> out;
    qm::Timer next;
};

std::shared_ptr<WinUSBConnector> WinUSBConnector::instance() {
    static const std::shared_ptr<WinUSBConnector> one =
        std::make_shared<WinUSBConnector>(makePlatformUsbPrinterPort());
    return one;
}

WinUSBConnector::WinUSBConnector(std::shared_ptr<UsbPrinterPort> port)
    : port_(std::move(port)), context_(std::make_unique<QObject>()) {}

// Closing here, rather than just dropping the reference, matters because a worker running a write
// shares ownership of the link.
WinUSBConnector::~WinUSBConnector() {
    if (connection_) connection_->close();
}

qm::Stream<models::PrinterDeviceModel> WinUSBConnector::startScan() {
    auto scan = std::make_shared<Scan>();
    scans_.push_back(scan);
    // Must be set before scanPass, which would otherwise take the flag as a stop and close the new
    // stream. The first pass runs inside this call.
    isScanningNow_ = true;
    scanning_.add(true);
    const qm::Stream<models::PrinterDeviceModel> s = scan->out.stream();
    scanPass(scan);
    return s;
}

void WinUSBConnector::scanPass(const std::shared_ptr<Scan>& scan) {
    if (!isScanningNow_) {
        scan->out.close();
        // Drops the lasting owner of the scan. When called from the timer, the lambda's own shared
        // pointer keeps it alive until this pass returns.
        std::erase(scans_, scan);
        return;
    }
    try {
        const std::vector<models::WinUSBPrinterDevice> list = port_->printers();
        RJLogger::i(QStringLiteral("WinUSB 循环扫描，原始设备数量: ") +
                    QString::number(list.size()));
        // The flag is tested again for each printer, so a stop made while the pass runs ends it
        // early.
        for (std::size_t i = 0; i < list.size() && isScanningNow_; ++i) {
            auto t = templates::PrinterTemplatesUtil::getPrinterInfoTemplateByWinUsbInfo(list[i]);
            if (!t) {
                RJLogger::w(QStringLiteral("模板匹配失败，跳过: ") + list[i].name);
                continue;
            }
            models::PrinterDeviceModel p(t, {enums::ConnectType::winUsb});
            p.winUsbDeviceModel = models::WinUsbDeviceModel::fromWinUSBPrinterDevice(list[i]);
            scan->out.add(p);
        }
    } catch (const std::exception& e) {
        // A failed listing goes to the stream as an error but does not end the scan: the next pass
        // is still armed below.
        scan->out.addError(std::make_exception_ptr(e));
    }
    std::weak_ptr<Scan> weak = scan;
    // Armed only after the pass is done, so passes of one scan never overlap and the period counts
    // from the end of a pass. The weak pointer keeps the timer, itself part of Scan, from owning
    // its owner.
    scan->next = qm::Timer::singleShot(kScanPeriodMs, [this, weak] {
        if (auto s = weak.lock()) scanPass(s);
    });
}

QCoro::Task<void> WinUSBConnector::stopScan() {
    // Only lowers the flag. Each stream closes when its pending timer next runs scanPass, up to
    // kScanPeriodMs later.
    isScanningNow_ = false;
    scanning_.add(false);
    co_return;
}

// Asks the link each time, unlike isConnected_, which holds the result of the last presence test.
ConnectionState WinUSBConnector::connectionStateNow() const {
    return connection_ && connection_->isPresent() ? ConnectionState::connected
                                                   : ConnectionState::disconnected;
}

QCoro::Task<bool> WinUSBConnector::connect(models::PrinterDeviceModel device) {
    if (!device.winUsbDeviceModel) co_return false;
    std::shared_ptr<UsbPrinterLink> link =
        port_->open(device.winUsbDeviceModel->toWinUSBPrinterDevice());
    if (!link || !link->isOpen()) {
        connection_.reset();
        isConnected_ = false;
        co_return false;
    }
    connection_ = link;
    state_.add(ConnectionState::connected);
    presenceTimer_ = qm::Timer::periodic(kPresencePeriodMs, [this] { checkPresence(); });
    // pollRead cancels its own timer when this is false, so it has to be true before the first
    // poll.
    isConnected_ = true;
    readTimer_ = qm::Timer::periodic(kReadPeriodMs, [this] { pollRead(); });
    co_return true;
}

// On loss, sends one disconnected event and stops its own timer so the event is not repeated. The
// link stays in connection_; the cleared flag makes the next pollRead end the read loop.
void WinUSBConnector::checkPresence() {
    if (connectionStateNow() == ConnectionState::disconnected) {
        state_.add(ConnectionState::disconnected);
        presenceTimer_.cancel();
        isConnected_ = false;
    } else {
        isConnected_ = true;
    }
}

void WinUSBConnector::pollRead() {
    if (!isConnected_ || !connection_ || !connection_->isOpen()) {
        stopReadLoop();
        return;
    }
    try {
        const QByteArray b = connection_->read();
        if (!b.isEmpty()) read_.add(b);
    } catch (const WinUsbPrinterException& e) {
        const QString text = QString::fromUtf8(e.what());
        switch (e.code()) {
            case WinUsbPrinterException::kAccessDenied:
            case WinUsbPrinterException::kDeviceNotOpen:
                // The printer went away under the open pipes.
                RJLogger::e(QStringLiteral("win usb 读取失败，断开连接: ") + text);
                // Not awaited: a QCoro task starts running at once, so the timers are cancelled
                // and connection_ is cleared before this call returns.
                disconnect();
                return;
            case WinUsbPrinterException::kTimedOut:
                RJLogger::d(QStringLiteral("win usb 读取超时，继续轮询"));
                // A time-out leaves the timer running, so the next tick tries again. An aborted
                // read, below, stops the polling but keeps the connection.
                return;
            case WinUsbPrinterException::kAborted:
                RJLogger::w(QStringLiteral("win usb 读取操作被取消: ") + text);
                stopReadLoop();
                return;
            default:
                RJLogger::w(QStringLiteral("win usb 读取数据警告: ") + text);
        }
    } catch (const std::exception& e) {
        RJLogger::e(QStringLiteral("win usb 读取数据未知错误: ") + QString::fromUtf8(e.what()));
    }
}

void WinUSBConnector::stopReadLoop() {
    readTimer_.cancel();
}

QCoro::Task<void> WinUSBConnector::disconnect() {
    // Both timers stop first so that neither fires while this coroutine is suspended below.
    presenceTimer_.cancel();
    stopReadLoop();
    const std::shared_ptr<UsbPrinterLink> link = connection_;
    // Cleared before the wait, so a write requested meanwhile is refused as not connected. The
    // local link keeps the device object alive until it is closed.
    connection_.reset();
    isConnected_ = false;
    if (link) {
        // A write still running ends at once and leaves before the device is released.
        link->cancel();
        if (writing_) {
            // Works on a copy because runWrite resets writing_ before it completes the pending.
            const qm::Pending<void> left = *writing_;
            co_await left;
        }
        link->close();
    }
    state_.add(ConnectionState::disconnected);
}

qm::Stream<double> WinUSBConnector::writeToDevice(QByteArray bytes) {
    qm::StreamController<double> out;
    const qm::Stream<double> s = out.stream();
    if (!connection_ || !connection_->isOpen()) {
        // The failure travels through the returned stream, not as an exception to the caller.
        out.addError(std::runtime_error("Printer is not connected"));
        out.close();
        return s;
    }
    runWrite(connection_, std::move(bytes), out);
    return s;
}

QCoro::Task<void> WinUSBConnector::runWrite(std::shared_ptr<UsbPrinterLink> link, QByteArray bytes,
                                            qm::StreamController<double> out) {
    QObject* ctx = context_.get();
    qm::Pending<void> left;
    // Marks this write as the one disconnect() waits for. A later write replaces the mark with its
    // own.
    writing_ = left;
    // Expires with the connector. The coroutine can resume after that, so members may be touched
    // only once this has been locked.
    const std::weak_ptr<bool> alive = alive_;
    QFuture<std::exception_ptr> done = QtConcurrent::run([link, bytes, ctx,
                                                          out]() -> std::exception_ptr {
        try {
            link->write(bytes, [ctx, out](double share) {
                // Runs on the worker, so the event is queued to the thread of ctx. The share
                // becomes a percentage: 64 of 128 bytes arrives as 50.
                QMetaObject::invokeMethod(
                    ctx, [out, share]() mutable { out.add(share * 100.0); }, Qt::QueuedConnection);
            });
        } catch (...) {
            // Handed back as a value, so after the await one path handles both outcomes and left
            // is completed either way.
            return std::current_exception();
        }
        return nullptr;
    });
    const std::exception_ptr failure = co_await done;
    // Progress posted by the worker comes first.
    co_await qm::delayMs(0);
    // sameAs keeps a finished write from clearing the mark of a newer one. Without the reset,
    // writing_ would go on naming a write that has left.
    if (alive.lock() && writing_ && writing_->sameAs(left)) writing_.reset();
    left.complete();
    if (failure) {
        RJLogger::e(QStringLiteral("win usb 发送数据失败: ") + qm::AppLogger::describe(failure));
        // Sent after the progress events and before the close. The link itself stays open after a
        // failed write.
        out.addError(failure);
    }
    out.close();
}

}  // namespace rj::connector
