// g++ 12 at -O2 reports the error slot of copied stream events as maybe uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "ribbonjet/connector/modules/feasy_or_ivt_connector.h"

#include <stdexcept>

#include "foundation/app_logger.h"
#include "ribbonjet/connector/ble/qt_ble_central.h"
#include "ribbonjet/connector/bluetooth_records.h"
#include "ribbonjet/models/rj_logger.h"
#include "ribbonjet/models/uint8_list_ext.h"

namespace rj::connector {

using enums::ConnectionState;
using models::RJLogger;
using modules::ModuleValue;

namespace {}  // namespace

// One connector for the process, over the shared central and the two module bridges. The bridges
// are held by reference and have to outlive it.
std::shared_ptr<FeasyOrIvtConnector> FeasyOrIvtConnector::instance() {
    static const std::shared_ptr<FeasyOrIvtConnector> one = std::make_shared<FeasyOrIvtConnector>(
        platformBleCentral(), modules::FeasyBle::instance(), modules::IvtBle::instance());
    return one;
}

FeasyOrIvtConnector::FeasyOrIvtConnector(std::shared_ptr<BleCentral> central,
                                         modules::FeasyBle& feasy, modules::IvtBle& ivt)
    : central_(std::move(central)), feasy_(feasy), ivt_(ivt) {}

// Subscribes to the link state and the received data of both bridges. The old subscriptions are
// cleared first, so a second call replaces them instead of doubling each event.
QCoro::Task<void> FeasyOrIvtConnector::init() {
    listeners_.clear();
    for (modules::ModuleBridgeBase* b :
         std::initializer_list<modules::ModuleBridgeBase*>{&feasy_, &ivt_}) {
        listeners_.push_back(
            b->isConnected().listen([this](const bool& up) { onLinkState(up); },
                                    [this](std::exception_ptr e) { state_.addError(e); }));
    }
    for (modules::ModuleBridgeBase* b :
         std::initializer_list<modules::ModuleBridgeBase*>{&feasy_, &ivt_}) {
        // Both an error and the end of the notify stream lead to disconnect(), which does nothing
        // as long as no device has been connected.
        listeners_.push_back(b->getReceivedDataStream().listen(
            [this](const QByteArray& d) { onReceived(d); },
            [this](std::exception_ptr e) {
                RJLogger::e(QStringLiteral("ble notify error: ") + qm::AppLogger::describe(e));
                disconnect();
            },
            [this] {
                RJLogger::t(QStringLiteral("ble notify done"));
                disconnect();
            }));
    }
    co_await qm::delayMs(0);
}

// Loss of the link is reported at once, while its start waits for the drain that connectFamily()
// opened before connecting. Without an open drain done() is already complete, and the report is
// not held up.
void FeasyOrIvtConnector::onLinkState(bool up) {
    if (!up) {
        state_.add(ConnectionState::disconnected);
        return;
    }
    // Connected is reported once the printer's queued data has drained.
    [](FeasyOrIvtConnector* self) -> QCoro::Task<void> {
        // A copy of the wait is held, so clear() can reset the drain while this coroutine is
        // suspended.
        const qm::Pending<void> drained = self->history_.done();
        co_await drained;
        self->state_.add(ConnectionState::connected);
    }(this);
}

void FeasyOrIvtConnector::onReceived(const QByteArray& data) {
    // Chunks that arrive while the drain is open are logged and go no further.
    if (history_.swallow(data, QStringLiteral("收到历史数据: "))) return;
    if (!read_.isClosed()) read_.add(data);
}

// A closed controller is replaced, so a caller does not get a stream that has already ended.
qm::Stream<QByteArray> FeasyOrIvtConnector::readFromDeviceStream() {
    if (read_.isClosed()) read_ = qm::StreamController<QByteArray>(qm::StreamKind::broadcast);
    return read_.stream();
}

qm::Stream<ConnectionState> FeasyOrIvtConnector::connectionStateStream() {
    if (state_.isClosed())
        state_ = qm::StreamController<ConnectionState>(qm::StreamKind::broadcast);
    return state_.stream();
}

// Starts three scans, but only the central's results become printers on scanOut_. The two family
// scans collect the bridges' own peripheral values, which connectFamily() needs to open a link.
qm::Stream<models::PrinterDeviceModel> FeasyOrIvtConnector::startScan() {
    // A second call without stopScan() keeps the running central scan and returns the same output
    // stream.
    if (!listeningCommon_) {
        listeningCommon_ = true;
        commonScan_ = central_->scanResults().listen(
            [this](const BleScanResult& r) {
                if (auto p = BluetoothRecords::toPrinter(BluetoothRecords::from3rdBLE(r),
                                                         enums::ConnectType::ble))
                    scanOut_.add(*p);
            },
            [this](std::exception_ptr e) {
                RJLogger::e(QStringLiteral("ble error : ") + qm::AppLogger::describe(e));
                scanOut_.addError(e);
            });
        // Runs in the background so the stream is returned at once. The shared pointer is a
        // parameter, which keeps the central alive in the coroutine frame, and a failed start is
        // only logged.
        [](std::shared_ptr<BleCentral> c) -> QCoro::Task<void> {
            try {
                co_await c->startScan();
            } catch (const std::exception& e) {
                RJLogger::e(QStringLiteral("ble scan error: ") + QString::fromUtf8(e.what()));
            }
        }(central_);
    }
    startFamilyScan(true);
    startFamilyScan(false);
    return scanOut_.stream();
}

// Starts the scan of one bridge, with true for feasy_ and false for ivt_. The flag in Family lets
// just one scan per bridge run at a time.
QCoro::Task<void> FeasyOrIvtConnector::startFamilyScan(bool feasy) {
    Family& f = feasy ? feasyFamily_ : ivtFamily_;
    if (f.listening) co_return;
    // Set before the wait below, so a second call that comes in meanwhile returns at once.
    f.listening = true;
    try {
        QCoro::Task<std::optional<qm::Stream<ModuleValue>>> started =
            feasy ? feasy_.startScan() : ivt_.startScan();
        const std::optional<qm::Stream<ModuleValue>> s = co_await std::move(started);
        // stopFamilyScan() may have cleared the flag during the wait. The stream that arrives late
        // is then not listened to.
        if (!s || !f.listening) {
            f.listening = false;
            co_return;
        }
        // f refers to a member of the connector, so the captured reference stays valid after this
        // coroutine has ended.
        f.scanSub = s->listen([this, &f](const ModuleValue& p) { addOrUpdate(f, p); },
                              [feasy](std::exception_ptr e) {
                                  RJLogger::e((feasy ? QStringLiteral("feasy ble error : ")
                                                     : QStringLiteral("ivt ble error : ")) +
                                              qm::AppLogger::describe(e));
                              });
    } catch (const std::exception& e) {
        // Clearing the flag allows a later call to try again.
        f.listening = false;
        RJLogger::e(
            (feasy ? QStringLiteral("feasy ble error : ") : QStringLiteral("ivt ble error : ")) +
            QString::fromUtf8(e.what()));
    }
}

// Cuts the results off at once and lets the bridge stop in the background, so callers do not wait
// for it. Errors from the stop are only logged.
void FeasyOrIvtConnector::stopFamilyScan(bool feasy) {
    Family& f = feasy ? feasyFamily_ : ivtFamily_;
    f.scanSub.cancel();
    f.listening = false;
    // The cast gives both branches the common base type that the conditional needs.
    modules::ModuleBridgeBase& bridge =
        feasy ? static_cast<modules::ModuleBridgeBase&>(feasy_) : ivt_;
    [](modules::ModuleBridgeBase& b) -> QCoro::Task<void> {
        try {
            co_await b.stopScan();
        } catch (const std::exception& e) {
            RJLogger::e(QStringLiteral("module stopScan: ") + QString::fromUtf8(e.what()));
        }
    }(bridge);
}

// Keeps one entry per identifier: a repeated advertisement overwrites the older value in place,
// and a new one is appended. It also ends the search of connectFamily() when the wanted device
// turns up.
void FeasyOrIvtConnector::addOrUpdate(Family& f, const ModuleValue& p) {
    const QString id = modules::peripheralIdentifier(p);
    const auto it = std::find_if(f.results.begin(), f.results.end(), [&](const ModuleValue& v) {
        return modules::peripheralIdentifier(v) == id;
    });
    if (it != f.results.end()) {
        *it = p;
    } else {
        f.results.push_back(p);
    }
    if (f.target && *f.target == id && f.found) {
        // Wait and target are dropped after the first match, so further advertisements of the same
        // device do not complete the search again.
        qm::znCompleteSafe(*f.found, std::optional<ModuleValue>(p));
        f.found.reset();
        f.target.reset();
    }
}

// Ends all three scans. Clearing listeningCommon_ is what lets the next startScan() subscribe to
// the central again.
QCoro::Task<void> FeasyOrIvtConnector::stopScan() {
    commonScan_.cancel();
    listeningCommon_ = false;
    stopFamilyScan(true);
    stopFamilyScan(false);
    co_await central_->stopScan();
}

// Needs the BLE type and a BLE record, otherwise it returns false without touching the radio. The
// first BLE record is used.
QCoro::Task<bool> FeasyOrIvtConnector::connect(models::PrinterDeviceModel device) {
    const auto& types = device.availableConnectTypes;
    if (std::find(types.begin(), types.end(), enums::ConnectType::ble) == types.end()) {
        co_return false;
    }
    const auto& records = device.bluetoothDeviceModels;
    const auto record = std::find_if(records.begin(), records.end(), [](const auto& r) {
        return r.bluetoothModel == enums::BluetoothModel::ble;
    });
    if (record == records.end()) co_return false;
    const models::BluetoothDeviceModel r = *record;
    const bool ok = co_await connectFamily(r);
    // Set only after success, because disconnect() and writeToDevice() take it as the device to
    // act on and derive the bridge from it.
    if (ok) currentDevice_ = r;
    co_return ok;
}

// Finds the peripheral by scanning, connects through its bridge and waits for old data to drain.
// The search is needed because the bridges connect to their own peripheral value, which the stored
// record does not hold.
QCoro::Task<bool> FeasyOrIvtConnector::connectFamily(models::BluetoothDeviceModel record) {
    const bool feasy = isFeasy(record);
    feasyFamily_.results.clear();
    ivtFamily_.results.clear();
    Family& f = feasy ? feasyFamily_ : ivtFamily_;
    // Target and wait are in place before the scan starts, so an immediate result counts. Only
    // advertisements that arrive from now on are compared with the address.
    f.target = record.address;
    f.found = qm::Pending<std::optional<ModuleValue>>();
    const qm::Pending<std::optional<ModuleValue>> found = *f.found;
    qm::Pending<std::optional<ModuleValue>> bound = found;
    // Ends the search with an empty value when the device does not show up within kFindTimeoutMs,
    // which makes the method return false below.
    qm::Timer limit = qm::Timer::singleShot(kFindTimeoutMs, [bound]() mutable {
        qm::znCompleteSafe(bound, std::optional<ModuleValue>());
    });
    // If this family is already being scanned the call returns at once, and the running scan
    // serves the search.
    startFamilyScan(feasy);
    const std::optional<ModuleValue> peripheral = co_await found;
    limit.cancel();
    // After a timeout both are still set, and a late advertisement must not be matched against a
    // finished search.
    f.target.reset();
    f.found.reset();
    // The scan ends before the connection is tried. This also stops a scan of this family that
    // startScan() had begun.
    stopFamilyScan(feasy);
    if (!peripheral) co_return false;

    // Opened before connecting, because the printer may send queued data as soon as the link is
    // up, and onLinkState() has to find an open wait.
    history_.start();
    bool ok = false;
    try {
        if (feasy) {
            QCoro::Task<modules::ConnectState> c = feasy_.connect(*peripheral);
            ok = (co_await std::move(c)) == modules::ConnectState::success;
        } else {
            // Only devices of the common type pass kCommonService; the others pass no service at
            // all.
            const auto family = record.bluetoothDevice3rdType();
            const std::optional<QString> service = family == enums::BluetoothDevice3rdType::common
                                                       ? std::optional(kCommonService)
                                                       : std::nullopt;
            QCoro::Task<bool> c = ivt_.connect(*peripheral, service);
            ok = co_await std::move(c);
        }
    } catch (const std::exception& e) {
        RJLogger::e(
            (feasy ? QStringLiteral("feasy ble连接失败: ") : QStringLiteral("ivt ble连接失败: ")) +
            QString::fromUtf8(e.what()));
        // An exception from the bridge is treated like a refused connection, so the drain is
        // cleared in both cases.
        ok = false;
    }
    if (!ok) {
        // Without this the open drain would go on swallowing chunks after the failed attempt.
        history_.clear();
        co_return false;
    }
    const qm::Pending<void> drained = history_.done();
    co_await drained;
    co_return true;
}

// Only asks the bridge to drop the link. The disconnected state is not added here; it follows when
// the bridge's isConnected() stream yields false.
QCoro::Task<void> FeasyOrIvtConnector::disconnect() {
    if (!currentDevice_) co_return;
    if (isFeasy(*currentDevice_)) {
        co_await feasy_.disconnect();
    } else {
        co_await ivt_.disconnect();
    }
}

qm::Stream<double> FeasyOrIvtConnector::writeToDevice(QByteArray bytes) {
    qm::StreamController<double> out;
    const qm::Stream<double> s = out.stream();
    out.add(0.0);
    // The missing device is reported on the returned stream, after the 0 and before the close, and
    // not by a throw.
    if (!currentDevice_) {
        out.addError(std::runtime_error("bluetooth device is null"));
        out.close();
        return s;
    }
    // At most the first 64 bytes are logged, so a large print job does not fill the log.
    RJLogger::w(QStringLiteral("Ribbonjet: write data: ") +
                models::Uint8ListExt::toHexString(bytes.left(64)));
    runWrite(std::move(bytes), out);
    return s;
}

// Sends the job in packets of at most kPacket bytes and reports 100 when the last one was
// accepted. writeToDevice() has checked that currentDevice_ is set, and the bridge is chosen once
// for the whole job.
QCoro::Task<void> FeasyOrIvtConnector::runWrite(QByteArray bytes,
                                                qm::StreamController<double> out) {
    const bool feasy = isFeasy(*currentDevice_);
    for (qsizetype offset = 0; offset < bytes.size(); offset += kPacket) {
        // mid() stops at the end of the data: a job of two and a half packets gives two full ones
        // and a half one. An empty job skips the loop and goes straight to 100.
        const QByteArray packet = bytes.mid(offset, kPacket);
        QCoro::Task<bool> sent = feasy ? feasy_.send(packet) : ivt_.send(packet);
        // Each packet is awaited before the next is sent, which keeps them in order. The first
        // refusal ends the job with an error and no 100; the packets before it have already gone
        // out.
        if (!co_await std::move(sent)) {
            RJLogger::d(QStringLiteral("write error: send data package error"));
            out.addError(std::runtime_error("send data error"));
            out.close();
            co_return;
        }
    }
    out.add(100.0);
    out.close();
}

}  // namespace rj::connector
