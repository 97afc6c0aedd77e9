// g++ 12 at -O2 reports the error slot of copied stream events as maybe uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "ribbonjet/connector/usb/mac_libusb_connector.h"

#include <stdexcept>

#include "foundation/app_logger.h"
#include "foundation/async/clock.h"
#include "foundation/async/pending.h"
#include "ribbonjet/models/printer_disconnect_exception.h"
#include "ribbonjet/models/rj_logger.h"
#include "ribbonjet/printer_info_template/printer_templates_util.h"

namespace rj::connector {

using enums::ConnectionState;
using models::RJLogger;

// Built on first use, on top of the shared LibusbBulkUtil, and the same object is handed out from
// then on.
std::shared_ptr<MacLibusbConnector> MacLibusbConnector::instance() {
    static const std::shared_ptr<MacLibusbConnector> one =
        std::make_shared<MacLibusbConnector>(LibusbBulkUtil::instance());
    return one;
}

// Passes the USB layer's events on to this connector's own streams. Any state other than connected
// is reported as disconnected. The callbacks use this, so the subscriptions are kept as members.
MacLibusbConnector::MacLibusbConnector(LibusbBulkUtil& bulk) : bulk_(bulk) {
    stateEvents_ = bulk_.connectionStateStream().listen([this](const UsbConnectionStateEvent& e) {
        state_.add(e.state == UsbConnectionState::connected ? ConnectionState::connected
                                                            : ConnectionState::disconnected);
    });
    dataEvents_ = bulk_.dataReceiveStream().listen(
        [this](const UsbDataReceivedEvent& e) { read_.add(QByteArray(e.data)); });
}

// The ids are written as padded hex, and hardwareId joins them: vendor 255 and product 16 give
// 0x00ff:0x0010. A missing product becomes an empty name, while manufacturer, serial number and
// IEEE 1284 id stay optional.
models::MacLibusbDeviceModel MacLibusbConnector::fromLibusbDeviceInfo(const LibusbDeviceInfo& d) {
    models::MacLibusbDeviceModel m;
    m.deviceName = d.product.value_or(QString());
    m.vid = QStringLiteral("0x%1").arg(d.vendorId, 4, 16, QLatin1Char('0'));
    m.pid = QStringLiteral("0x%1").arg(d.productId, 4, 16, QLatin1Char('0'));
    m.manufacturer = d.manufacturer;
    m.serialNumber = d.serialNumber;
    m.busNumber = d.busNumber;
    m.deviceAddress = d.deviceAddress;
    m.hardwareId = m.vid + QLatin1Char(':') + m.pid;
    m.ieee1284DeviceId = d.ieee1284DeviceId;
    return m;
}

// The flag is set only on success, so each later call tries again after a failure. Callers get no
// result; a failure shows only in the log.
QCoro::Task<void> MacLibusbConnector::init() {
    if (isInitialized_) co_return;
    try {
        QCoro::Task<bool> t = bulk_.initialize();
        if (co_await std::move(t)) {
            isInitialized_ = true;
            RJLogger::i(QStringLiteral("MacLibusbConnector初始化成功"));
        } else {
            RJLogger::e(QStringLiteral("MacLibusbConnector初始化失败"));
        }
    } catch (const std::exception& e) {
        RJLogger::e(QStringLiteral("MacLibusbConnector初始化异常: ") + QString::fromUtf8(e.what()));
    }
}

// A call during a running scan joins the same broadcast stream and starts nothing. After stopScan
// the controller is gone, so the next call creates a new one and earlier listeners do not carry
// over.
qm::Stream<models::PrinterDeviceModel> MacLibusbConnector::startScan() {
    if (!scanResult_ || scanResult_->isClosed()) {
        scanResult_.emplace(qm::StreamKind::broadcast);
        beginContinuousScan();
    } else if (!isScanningNow_) {
        beginContinuousScan();
    }
    return scanResult_->stream();
}

// Clearing the reported ids lets a device seen in an earlier scan be announced again. The
// subscription is made before the scan is started, so the first result is not missed.
void MacLibusbConnector::beginContinuousScan() {
    isScanningNow_ = true;
    scanning_.add(true);
    reportedDeviceIds_.clear();
    scanEvents_ = bulk_.scanStream().listen([this](const UsbScanEvent& e) { onScanEvent(e); },
                                            [this](std::exception_ptr e) {
                                                if (scanResult_) scanResult_->addError(e);
                                            });
    startFacadeScan();
}

QCoro::Task<void> MacLibusbConnector::startFacadeScan() {
    QCoro::Task<void> i = init();
    co_await std::move(i);
    // stopScan may have run while init was suspended; without this check the USB layer would start
    // scanning after the user had stopped it.
    if (!isScanningNow_) co_return;
    QCoro::Task<bool> s = bulk_.startScanning();
    if (!co_await std::move(s)) RJLogger::e(QStringLiteral("MacLibusbConnector开始扫描失败"));
}

// Each event carries a full device list, so known devices come round again. A device reaches the
// stream once per scan, and only if a printer template matches it.
void MacLibusbConnector::onScanEvent(const UsbScanEvent& e) {
    RJLogger::i(QStringLiteral("MacLibusb 扫描完成，发现 %1 个USB设备").arg(e.devices.size()));
    for (const LibusbDeviceInfo& d : e.devices) {
        const models::MacLibusbDeviceModel record = fromLibusbDeviceInfo(d);
        const QString key = record.uniqueIdentifier();
        // Cached before the template check and overwritten on each event, so findDeviceInfo gets
        // the latest record under this key, for unmatched devices as well.
        deviceInfos_[key] = d;
        const auto tmpl = templates::PrinterTemplatesUtil::getPrinterInfoTemplateByMacLibusbInfo(
            record.vid, record.pid, record.ieee1284DeviceId);
        if (!tmpl) {
            RJLogger::w(
                QStringLiteral("模板匹配失败，跳过: name=%1, vid=%2, pid=%3, hardwareId=%4, "
                               "ieee1284DeviceId=%5")
                    .arg(record.deviceName, record.vid, record.pid, record.hardwareId,
                         record.ieee1284DeviceId.value_or(QStringLiteral("null"))));
            continue;
        }
        // insert reports false for a key already in the set, which is how repeats are skipped.
        if (!reportedDeviceIds_.insert(key).second) continue;
        if (scanResult_) {
            models::PrinterDeviceModel p(tmpl, {enums::ConnectType::macLibusb});
            p.macLibusbDeviceModel = record;
            scanResult_->add(p);
        }
    }
}

// The USB events are cut off before the result stream is closed, so no late event is added to a
// closed stream. deviceInfos_ is kept, so a device found by the scan can still be connected
// afterwards.
QCoro::Task<void> MacLibusbConnector::stopScan() {
    isScanningNow_ = false;
    scanning_.add(false);
    bulk_.stopScanning();
    scanEvents_.cancel();
    if (scanResult_) {
        scanResult_->close();
        scanResult_.reset();
    }
    co_return;
}

// Answers from the cache when it can and otherwise runs one scan. The result is empty if that scan
// does not show the device or no event comes in time.
QCoro::Task<std::optional<LibusbDeviceInfo>> MacLibusbConnector::findDeviceInfo(
    models::MacLibusbDeviceModel m) {
    if (const auto it = deviceInfos_.find(m.uniqueIdentifier()); it != deviceInfos_.end()) {
        const std::optional<LibusbDeviceInfo> known = it->second;
        co_return known;
    }
    qm::Pending<std::optional<LibusbDeviceInfo>> found;
    // Listening starts before scanOnce, so its event cannot be missed. The match is by bus and
    // address rather than by identifier, and the whole list is cached before the waiting coroutine
    // is released.
    qm::StreamSubscription sub =
        bulk_.scanStream().listen([this, found, m](const UsbScanEvent& e) mutable {
            std::optional<LibusbDeviceInfo> match;
            for (const LibusbDeviceInfo& d : e.devices) {
                deviceInfos_[fromLibusbDeviceInfo(d).uniqueIdentifier()] = d;
                if (!match && d.busNumber == m.busNumber && d.deviceAddress == m.deviceAddress)
                    match = d;
            }
            qm::znCompleteSafe(found, match);
        });
    // Ends the wait with an empty result when no scan event arrives within kFindDeviceMs;
    // otherwise the co_await on found could wait for good.
    qm::Timer limit = qm::Timer::singleShot(kFindDeviceMs, [late = found]() mutable {
        qm::znCompleteSafe(late, std::optional<LibusbDeviceInfo>());
    });
    QCoro::Task<void> once = bulk_.scanOnce();
    co_await std::move(once);
    const std::optional<LibusbDeviceInfo> result = co_await found;
    co_return result;
}

// Any existing link is dropped first, so listeners see a disconnected state even when nothing was
// connected before. A missing device record is refused earlier and leaves the current link alone.
QCoro::Task<bool> MacLibusbConnector::connect(models::PrinterDeviceModel device) {
    if (!device.macLibusbDeviceModel) {
        RJLogger::e(QStringLiteral("macLibusbDeviceModel为空"));
        co_return false;
    }
    QCoro::Task<void> d = disconnect();
    co_await std::move(d);
    QCoro::Task<void> i = init();
    co_await std::move(i);
    const models::MacLibusbDeviceModel record = *device.macLibusbDeviceModel;
    QCoro::Task<std::optional<LibusbDeviceInfo>> f = findDeviceInfo(record);
    const std::optional<LibusbDeviceInfo> info = co_await std::move(f);
    if (!info) {
        RJLogger::e(QStringLiteral("找不到设备: ") + record.deviceName);
        co_return false;
    }
    QCoro::Task<bool> c = bulk_.connect(*info);
    if (co_await std::move(c)) {
        state_.add(ConnectionState::connected);
        RJLogger::i(QStringLiteral("设备连接成功: ") + record.deviceName);
        // Started without being awaited, so connect returns true without waiting for reception to
        // begin, and its outcome does not affect the result.
        startDataListening();
        co_return true;
    }
    stopDataListening();
    RJLogger::e(QStringLiteral("设备连接失败"));
    co_return false;
}

// Reception is told to stop before the link is closed. The disconnected state is sent after the
// USB layer has finished, whether or not there was a device.
QCoro::Task<void> MacLibusbConnector::disconnect() {
    stopDataListening();
    QCoro::Task<void> d = bulk_.disconnect();
    co_await std::move(d);
    state_.add(ConnectionState::disconnected);
}

QCoro::Task<bool> MacLibusbConnector::startDataListening() {
    QCoro::Task<void> i = init();
    co_await std::move(i);
    QCoro::Task<bool> r = bulk_.startDataReceiving();
    const bool ok = co_await std::move(r);
    co_return ok;
}

QCoro::Task<void> MacLibusbConnector::stopDataListening() {
    QCoro::Task<void> s = bulk_.stopDataReceiving();
    co_await std::move(s);
}

// Returns at once; progress, errors and the end of the write all arrive through the stream. The
// stream is taken before runWrite starts, because that coroutine runs immediately and may close
// the controller before its first suspension.
qm::Stream<double> MacLibusbConnector::writeToDevice(QByteArray bytes) {
    qm::StreamController<double> out;
    const qm::Stream<double> s = out.stream();
    runWrite(std::move(bytes), out);
    return s;
}

// Both parameters are taken by value, so they live in the coroutine while it is suspended and the
// caller need not keep the bytes. Each path ends by closing out, with an error added first if the
// write failed.
QCoro::Task<void> MacLibusbConnector::runWrite(QByteArray bytes, qm::StreamController<double> out) {
    if (!bulk_.isConnected()) {
        out.addError(std::runtime_error("Printer is not connected"));
        out.close();
        co_return;
    }
    std::exception_ptr failure;
    // Held by a shared pointer because the callback has to cancel the very subscription that
    // listen is still about to return.
    auto listener = std::make_shared<qm::StreamSubscription>();
    try {
        const std::optional<LibusbDeviceInfo> device = bulk_.connectedDevice();
        if (!device) throw std::runtime_error("No connected device");
        const std::optional<UsbEndpointInfo> endpoint = device->getFirstBulkOutEndpoint();
        // Subscribed before sendData is called, so the first progress events are not lost.
        if (!endpoint) throw std::runtime_error("No bulk OUT endpoint found");
        *listener = bulk_.sendProgressStream().listen(
            [out, listener](const UsbSendProgressEvent& e) mutable {
                out.add(e.percent());
                if (e.status == UsbSendStatus::completed) {
                    out.close();
                    listener->cancel();
                } else if (e.status == UsbSendStatus::failed) {
                    listener->cancel();  // the outcome below reports it
                }
            });
        QCoro::Task<bool> send = bulk_.sendData(bytes, endpoint->address);
        if (!co_await std::move(send)) {
            RJLogger::e(QStringLiteral("发送数据失败"));
            // A printer that left during the write is a lost link, not a failed send.
            if (!bulk_.isConnected()) throw models::PrinterDisconnectException();
            throw std::runtime_error("Send failed");
        }
    } catch (...) {
        // The exception is kept rather than handled here, so success and failure share the
        // clean-up below: stop listening, add the error if there is one, then close. An error
        // added after the close would come too late for the listener.
        failure = std::current_exception();
    }
    listener->cancel();
    if (failure) {
        RJLogger::e(QStringLiteral("发送数据异常: ") + qm::AppLogger::describe(failure));
        out.addError(failure);
    }
    out.close();
}

}  // namespace rj::connector
