// g++ 12 at -O2 reports the error slot of copied stream events as maybe uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "ribbonjet/connector/ble/ble_connector.h"

#include <stdexcept>

#include "foundation/app_logger.h"
#include "foundation/async/clock.h"
#include "foundation/async/pending.h"
#include "ribbonjet/connector/ble/qt_ble_central.h"
#include "ribbonjet/connector/bluetooth_records.h"
#include "ribbonjet/models/printer_disconnect_exception.h"
#include "ribbonjet/models/rj_logger.h"

namespace rj::connector {

using enums::ConnectionState;
using models::RJLogger;

namespace {

// Exact text, as the template spells it, against either form the central reports.
std::optional<BleCharacteristic> findExact(const std::vector<BleService>& services,
                                           const QString& wanted) {
    for (const BleService& s : services) {
        for (const BleCharacteristic& c : s.characteristics) {
            if (c.shortUuid == wanted || c.uuid == wanted) return c;
        }
    }
    return std::nullopt;
}

}  // namespace

// The function-local static is built once, on the first call, and that initialisation is
// thread-safe by the language. Later calls hand out the same connector, so its link state and
// streams are shared by whoever uses instance().
std::shared_ptr<BLEConnector> BLEConnector::instance() {
    static const std::shared_ptr<BLEConnector> one =
        std::make_shared<BLEConnector>(platformBleCentral());
    return one;
}

BLEConnector::BLEConnector(std::shared_ptr<BleCentral> central) : central_(std::move(central)) {}

// Must run before scan results can reach startScan's stream: startScan only returns scanResult_,
// and this subscription is what feeds it. Advertisements that toPrinter does not map to a printer
// are dropped here. Scan errors are logged and also passed on to the listeners.
QCoro::Task<void> BLEConnector::init() {
    // Every advertisement is one list of one result here.
    scanSub_ = central_->scanResults().listen(
        [this](const BleScanResult& r) {
            if (auto p = BluetoothRecords::toPrinter(BluetoothRecords::fromBLE(r),
                                                     enums::ConnectType::ble)) {
                scanResult_.add(*p);
            }
        },
        [this](std::exception_ptr e) {
            RJLogger::e(QStringLiteral("ble error : ") + qm::AppLogger::describe(e));
            scanResult_.addError(e);
        },
        [] { RJLogger::t(QStringLiteral("ble scan done ")); });
    co_await qm::delayMs(0);
}

// Returns without waiting for the scan to come up. A start that fails for good is only logged by
// startScanWithRetry and does not appear as an error from this call.
qm::Stream<models::PrinterDeviceModel> BLEConnector::startScan() {
    startScanWithRetry(0);
    return scanResult_.stream();
}

// One attempt: fire the start call, then wait up to kScanConfirmMs for the central to say it is
// scanning. Without that sign it calls itself with retry + 1. With kScanRetries at 3, attempts run
// with retry 0, 1, 2 and 3, so four starts and about four seconds pass before it gives up. The
// start bound of 5000 ms is longer than one attempt, so an earlier start call may still be pending
// when the next one begins.
QCoro::Task<void> BLEConnector::startScanWithRetry(int retry) {
    // The start call is bounded but not waited for; the flag tells whether it took.
    [](std::shared_ptr<BleCentral> central) -> QCoro::Task<void> {
        qm::Pending<void> started;
        qm::Timer bound = qm::Timer::singleShot(kScanStartBoundMs, [started]() mutable {
            qm::znCompleteErrorSafe(started, std::runtime_error("timed out"));
        });
        // Both lambdas take what they need as parameters rather than captures. Parameters are kept
        // in the coroutine's own frame, while captures would live in the temporary closure, which
        // is gone once the statement ends.
        [](std::shared_ptr<BleCentral> c, qm::Pending<void> p) -> QCoro::Task<void> {
            try {
                co_await c->startScan();
                qm::znCompleteSafe(p);
            } catch (...) {
                qm::znCompleteErrorSafe(p, std::current_exception());
            }
        }(central, started);
        try {
            co_await started;
            RJLogger::d(QStringLiteral("ble start scan call success"));
        } catch (const std::exception& e) {
            RJLogger::e(QStringLiteral("ble scan error: ") + QString::fromUtf8(e.what()));
        }
    }(central_);

    qm::Pending<bool> confirmed;
    qm::StreamSubscription flag =
        central_->scanningStream().listen([confirmed](const bool& on) mutable {
            if (on) qm::znCompleteSafe(confirmed, true);
        });
    // The flag stream alone is not enough. A scan that is already running emits no new true, and a
    // central whose start call completes at once emits it before the listener above exists. Asking
    // directly after listening covers both cases.
    if (central_->isScanning()) qm::znCompleteSafe(confirmed, true);
    qm::Timer wait = qm::Timer::singleShot(
        kScanConfirmMs, [confirmed]() mutable { qm::znCompleteSafe(confirmed, false); });
    const bool ok = co_await confirmed;
    flag.cancel();
    if (ok) {
        RJLogger::d(QStringLiteral("ble scan started successfully"));
        co_return;
    }
    if (retry >= kScanRetries) {
        RJLogger::e(QStringLiteral("ble scan failed after 3 retries"));
        co_return;
    }
    RJLogger::w(QStringLiteral("ble scan timeout after 1s, retrying... (attempt %1/%2)")
                    .arg(retry + 1)
                    .arg(kScanRetries));
    co_await startScanWithRetry(retry + 1);
}

QCoro::Task<void> BLEConnector::stopScan() {
    co_await central_->stopScan();
}

// Order of a connection: open the link, discover services, pick the two characteristics the
// printer's template names, subscribe to the answers, let old data drain, and only then follow the
// link state. A false return means the model offers no BLE or a step failed. The model is taken by
// value, so the references into it stay valid across the waits.
QCoro::Task<bool> BLEConnector::connect(models::PrinterDeviceModel model) {
    const auto& types = model.availableConnectTypes;
    if (std::find(types.begin(), types.end(), enums::ConnectType::ble) == types.end()) {
        co_return false;
    }
    const auto& records = model.bluetoothDeviceModels;
    const auto record = std::find_if(records.begin(), records.end(), [](const auto& r) {
        return r.bluetoothModel == enums::BluetoothModel::ble;
    });
    if (record == records.end()) co_return false;
    const QString id = record->address;
    const QString wantWrite = model.printerInfoTemplate().fields().bleWriteCharacteristic;
    const QString wantNotify = model.printerInfoTemplate().fields().bleNotifyCharacteristic;
    // Set before the attempt, because disconnect() finds the link to drop through device_, also
    // when connect fails halfway.
    device_ = id;
    try {
        co_await central_->connect(id);
    } catch (const std::exception& e) {
        RJLogger::e(QStringLiteral("ble连接失败: ") + QString::fromUtf8(e.what()));
        state_.add(ConnectionState::disconnected);
        RJLogger::e(QStringLiteral("当前连接的设备: ") + id);
        disconnect();
        co_return false;
    }
    // A failure of the discovery itself reaches the caller.
    const std::vector<BleService> services = co_await central_->discoverServices(id);
    writeCharacteristic_ = findExact(services, wantWrite);
    notifyCharacteristic_ = findExact(services, wantNotify);
    // Both are required: one carries the requests and the other the answers, so a device with just
    // one of them is refused.
    if (!writeCharacteristic_ || !notifyCharacteristic_) {
        RJLogger::e(QStringLiteral("ble连接失败: 特征值未找到"));
        state_.add(ConnectionState::disconnected);
        disconnect();
        co_return false;
    }
    // Started before the subscription, so values the device sends as soon as notifications are on
    // go through history_ first and are not taken for answers to new requests.
    history_.start();
    // A previous disconnect() closed read_, and onNotification drops values while it is closed, so
    // it is renewed before notifications can arrive.
    if (read_.isClosed()) read_ = qm::StreamController<QByteArray>(qm::StreamKind::broadcast);
    // Without answers every request would wait for nothing: no answer channel, no link.
    QCoro::Task<bool> listening = initNotifyListener();
    if (!co_await std::move(listening)) {
        RJLogger::e(QStringLiteral("ble连接失败: 通知特征值无法订阅 notify=") + wantNotify);
        history_.clear();
        state_.add(ConnectionState::disconnected);
        disconnect();
        co_return false;
    }
    // The connected state is published only after this wait, so a listener that starts sending on
    // connected does not meet leftovers of an earlier session.
    const qm::Pending<void> drained = history_.done();
    co_await drained;
    initConnectionStateListener();
    co_return true;
}

QCoro::Task<bool> BLEConnector::initNotifyListener() {
    if (!notifyCharacteristic_ || !device_) co_return false;
    const BleCharacteristic c = *notifyCharacteristic_;
    if (!c.notify && !c.indicate) {
        RJLogger::e(QStringLiteral("ble 设备不支持 notifications"));
        co_return false;
    }
    const QString id = *device_;
    // Listening comes before setNotify so that a value sent right after the device confirms is not
    // missed. If turning notifications on fails, the subscription is cancelled again below.
    notifySub_ =
        central_->notifications(id, c).listen([this](const QByteArray& v) { onNotification(v); });
    try {
        QCoro::Task<void> on = central_->setNotify(id, c, true);
        co_await std::move(on);
    } catch (const std::exception& e) {
        RJLogger::e(QStringLiteral("ble notify: ") + QString::fromUtf8(e.what()));
        notifySub_.cancel();
        co_return false;
    }
    co_return true;
}

// Each value goes to one place: swallow returning true means it was consumed as history, otherwise
// it reaches the readers of read_.
void BLEConnector::onNotification(const QByteArray& value) {
    if (history_.swallow(value, QStringLiteral("收到历史数据: "))) return;
    if (!read_.isClosed()) read_.add(value);
}

void BLEConnector::initConnectionStateListener() {
    connectionSub_ = central_->connectionStream(*device_).listen(
        [this](const bool& up) {
            state_.add(up ? ConnectionState::connected : ConnectionState::disconnected);
        },
        [this](std::exception_ptr e) { state_.addError(e); },
        [this] { state_.add(ConnectionState::disconnected); });
    // The link came up during connect(), before this listener existed, so its true event may
    // already have passed. The current state is read once to make sure connected is reported.
    if (central_->isConnected(*device_)) state_.add(ConnectionState::connected);
}

// Also called without being awaited from the failure paths of connect(). The central's own
// disconnect is started but not waited for, and its errors are only logged, so local state is
// cleared even when the platform fails. Closing read_ ends the streams readers hold; they must
// call readFromDeviceStream again for the next connection.
QCoro::Task<void> BLEConnector::disconnect() {
    co_await qm::delayMs(0);
    if (device_ && central_->isConnected(*device_)) {
        [](std::shared_ptr<BleCentral> c, QString d) -> QCoro::Task<void> {
            try {
                co_await c->disconnect(d);
            } catch (const std::exception& e) {
                RJLogger::e(QStringLiteral("ble disconnect: ") + QString::fromUtf8(e.what()));
            }
        }(central_, *device_);
    }
    state_.add(ConnectionState::disconnected);
    writeCharacteristic_.reset();
    notifyCharacteristic_.reset();
    read_.close();
    connectionSub_.cancel();
    notifySub_.cancel();
}

qm::Stream<QByteArray> BLEConnector::readFromDeviceStream() {
    if (read_.isClosed()) read_ = qm::StreamController<QByteArray>(qm::StreamKind::broadcast);
    return read_.stream();
}

// Progress runs from 0 to 100 on the returned stream, which then closes. Failures arrive as an
// error on that stream and not as an exception from this call.
qm::Stream<double> BLEConnector::writeToDevice(QByteArray bytes) {
    qm::StreamController<double> out;
    const qm::Stream<double> s = out.stream();
    if (!writeCharacteristic_) {
        out.addError(std::runtime_error("发送失败"));
        out.close();
        return s;
    }
    runWrite(std::move(bytes), out);
    return s;
}

QCoro::Task<void> BLEConnector::runWrite(QByteArray bytes, qm::StreamController<double> out) {
    // Copied, because disconnect() may reset the member while a piece is being waited for.
    // writeToDevice has checked that it is set.
    const BleCharacteristic c = *writeCharacteristic_;
    // An unconfirmed write must fit one packet, whose ATT header takes 3 bytes of the MTU: 23
    // gives pieces of 20, and 517 gives 514, cut to 512. The lower bound of 1 keeps the loop
    // advancing.
    const int chunk = c.write ? kLongWriteChunk
                              : std::clamp(central_->currentMtu(device_.value_or(QString())) - 3, 1,
                                           kLongWriteChunk);
    const qsizetype total = bytes.size();
    if (total == 0) {
        out.add(100.0);
        out.close();
        co_return;
    }
    for (qsizetype offset = 0; offset < total; offset += chunk) {
        const qsizetype end = std::min<qsizetype>(offset + chunk, total);
        // Checked again before each piece, since the link can drop or disconnect() can run during
        // the previous wait.
        if (!writeCharacteristic_ || !device_ || !central_->isConnected(*device_)) {
            out.addError(models::PrinterDisconnectException());
            out.close();
            co_return;
        }
        try {
            // Confirmed within the limit, or the link is given up as lost.
            QCoro::Task<void> piece =
                central_->writeWithin(*device_, c, bytes.mid(offset, end - offset), c.write);
            co_await std::move(piece);
        } catch (const std::exception& e) {
            const QString text = QString::fromUtf8(e.what());
            RJLogger::e(QStringLiteral("ble写入失败: ") + text);
            // The texts are a contract with BleCentral::writeWithin and QtBleCentral::write, which
            // throw exactly these words. Rewording them there would turn a lost link into an
            // ordinary send failure here.
            if (text.contains(QLatin1String("device is not connected")) ||
                text.contains(QLatin1String("device disconnected"))) {
                out.addError(models::PrinterDisconnectException());
            } else {
                out.addError(std::runtime_error(("发送失败 : " + text).toStdString()));
            }
            out.close();
            co_return;
        }
        // Reports where the finished piece began, not where it ended. For 1200 bytes in pieces of
        // 512 the values are 0, about 42.7 and about 85.3, followed by the closing 100.
        out.add(double(offset) / double(total) * 100.0);
        if (end == total) {
            out.add(100.0);
            out.close();
        }
    }
}

}  // namespace rj::connector
