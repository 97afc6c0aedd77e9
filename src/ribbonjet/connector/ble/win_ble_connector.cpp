// g++ 12 at -O2 reports the error slot of copied stream events as maybe uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "ribbonjet/connector/ble/win_ble_connector.h"

#include <stdexcept>

#include "foundation/app_logger.h"
#include "ribbonjet/connector/ble/qt_ble_central.h"
#include "ribbonjet/connector/bluetooth_records.h"
#include "ribbonjet/models/printer_disconnect_exception.h"
#include "ribbonjet/models/rj_logger.h"

namespace rj::connector {

using enums::ConnectionState;
using enums::ConnectorState;
using models::RJLogger;

namespace {

// Returns a copy of the first match in service order, so the result outlives the discovered list.
// When two services carry the same UUID, the earlier one wins.
std::optional<BleCharacteristic> findCharacteristic(const std::vector<BleService>& services,
                                                    const QString& wanted) {
    // Without this check an empty UUID would equal any characteristic whose own UUID is empty. A
    // template that names none therefore ends in a refused connection.
    if (wanted.isEmpty()) return std::nullopt;
    for (const BleService& s : services) {
        for (const BleCharacteristic& c : s.characteristics) {
            if (BluetoothRecords::uuidEquals(c.uuid, wanted)) return c;
        }
    }
    return std::nullopt;
}

}  // namespace

// The local static is built on the first call, and concurrent first calls wait for it. Nothing
// here runs init(), so that stays with the caller.
std::shared_ptr<WinBleConnector> WinBleConnector::instance() {
    static const std::shared_ptr<WinBleConnector> one =
        std::make_shared<WinBleConnector>(platformBleCentral());
    return one;
}

WinBleConnector::WinBleConnector(std::shared_ptr<BleCentral> central)
    : central_(std::move(central)) {}

WinBleConnector::~WinBleConnector() = default;

// The switch has no default, so a compiler can warn when BleAvailability gains a value. States
// that are neither on, off nor unauthorized end up as disable.
ConnectorState WinBleConnector::toConnectorState(BleAvailability a) {
    switch (a) {
        case BleAvailability::unauthorized:
            return ConnectorState::unauthorized;
        case BleAvailability::poweredOff:
            return ConnectorState::off;
        case BleAvailability::poweredOn:
            return ConnectorState::on;
        case BleAvailability::unknown:
        case BleAvailability::resetting:
        case BleAvailability::unsupported:
            break;
    }
    return ConnectorState::disable;
}

// Has to run before a scan can yield printers, since handleScanResult is reached only through the
// subscription made here. Both callbacks capture this.
QCoro::Task<void> WinBleConnector::init() {
    scanSub_ = central_->scanResults().listen(
        [this](const BleScanResult& r) { handleScanResult(r); },
        [this](std::exception_ptr e) {
            RJLogger::e(QStringLiteral("WinBle 扫描错误: ") + qm::AppLogger::describe(e));
            scanResult_.addError(e);
        });
    availabilitySub_ = central_->availabilityStream().listen([this](const BleAvailability& a) {
        RJLogger::d(QStringLiteral("WinBle 蓝牙状态变化: ") + QString::number(int(a)));
        adapter_.add(toConnectorState(a));
    });
    co_return;
}

// Takes the result by value because the coroutine may suspend on the lock after the listener's
// reference has gone. The lock lets one result at a time pass the seen check and the insert.
QCoro::Task<void> WinBleConnector::handleScanResult(BleScanResult r) {
    qm::AsyncMutex::Guard guard = co_await scanLock_.lock();
    // A nameless result is not marked as seen, so a later one from the same device that does carry
    // a name still gets through.
    if (r.name.isEmpty()) co_return;
    const QString id = r.deviceId.toLower();
    if (seenDeviceIds_.contains(id)) co_return;
    // Marked before the template lookup, so a device no template claims is also skipped for the
    // rest of the scan.
    seenDeviceIds_.insert(id);
    models::BluetoothDeviceModel record;
    record.address = id;
    record.name = r.name;
    record.bluetoothModel = enums::BluetoothModel::ble;
    record.device3rdType = enums::BluetoothDevice3rdType::common;
    if (auto printer = BluetoothRecords::toPrinter(record, enums::ConnectType::ble)) {
        scanResult_.add(*printer);
    }
}

// The scan is started without being awaited. A failure to start is logged and does not appear on
// the returned stream.
qm::Stream<models::PrinterDeviceModel> WinBleConnector::startScan() {
    startScanInternal();
    return scanResult_.stream();
}

QCoro::Task<void> WinBleConnector::startScanInternal() {
    try {
        const BleAvailability a = central_->availability();
        if (a != BleAvailability::poweredOn) {
            RJLogger::e(QStringLiteral("WinBle 蓝牙未开启: ") + QString::number(int(a)));
            co_return;
        }
        // Cleared before the start is awaited: results may arrive during that wait, and clearing
        // afterwards would forget them and let the same devices be reported twice.
        seenDeviceIds_.clear();
        co_await central_->startScan();
        scanning_.add(true);
        RJLogger::d(QStringLiteral("WinBle 扫描已启动"));
    } catch (const std::exception& e) {
        RJLogger::e(QStringLiteral("WinBle 启动扫描失败: ") + QString::fromUtf8(e.what()));
    }
}

// Listeners are told false before the central is asked, so they get it even when stopping fails.
QCoro::Task<void> WinBleConnector::stopScan() {
    scanning_.add(false);
    try {
        co_await central_->stopScan();
        RJLogger::d(QStringLiteral("WinBle 扫描已停止"));
    } catch (const std::exception& e) {
        RJLogger::e(QStringLiteral("WinBle 停止扫描失败: ") + QString::fromUtf8(e.what()));
    }
}

ConnectionState WinBleConnector::connectionStateNow() const {
    if (!device_) return ConnectionState::disconnected;
    return central_->isConnected(*device_) ? ConnectionState::connected
                                           : ConnectionState::disconnected;
}

// The zero delay pushes the state after this call has returned, which gives the caller time to
// listen first. The state is read when the timer fires, not now. Finished timers are swept on each
// call so that echoes_ does not keep growing.
qm::Stream<ConnectionState> WinBleConnector::connectionStateStream() {
    std::erase_if(echoes_, [](const qm::Timer& t) { return !t.isActive(); });
    echoes_.push_back(qm::Timer::singleShot(0, [this] { state_.add(connectionStateNow()); }));
    return state_.stream();
}

ConnectorState WinBleConnector::connectorStateNow() const {
    return toConnectorState(central_->availability());
}

qm::Stream<ConnectorState> WinBleConnector::connectorStateStream() {
    std::erase_if(echoes_, [](const qm::Timer& t) { return !t.isActive(); });
    echoes_.push_back(qm::Timer::singleShot(0, [this] { adapter_.add(connectorStateNow()); }));
    return adapter_.stream();
}

// Succeeds only when the link is up, both characteristics are found, notifications are on and the
// history drain is done. The checks before the try block return false without touching a link that
// is already open.
QCoro::Task<bool> WinBleConnector::connect(models::PrinterDeviceModel model) {
    const auto& types = model.availableConnectTypes;
    if (std::find(types.begin(), types.end(), enums::ConnectType::ble) == types.end()) {
        co_return false;
    }
    const models::BluetoothDeviceModel* record = nullptr;
    for (const auto& r : model.bluetoothDeviceModels) {
        if (r.bluetoothModel == enums::BluetoothModel::ble) {
            record = &r;
            break;
        }
    }
    if (!record) co_return false;
    const QString address = record->address;
    const QString wantWrite = model.printerInfoTemplate().fields().bleWriteCharacteristic;
    const QString wantNotify = model.printerInfoTemplate().fields().bleNotifyCharacteristic;
    bool ok = false;
    try {
        // An earlier link is torn down completely first, so its subscriptions and characteristics
        // cannot mix with the new ones.
        if (device_) co_await disconnect();
        // Set before connecting, because disconnect() reaches the central only when device_ is
        // set, and a half-made link needs that cleanup too.
        device_ = address;
        co_await central_->connect(address);
        RJLogger::d(QStringLiteral("WinBle 设备已连接: ") + address);
        // Sent before the services are checked, so listeners can see connected followed by
        // disconnected for an attempt that returns false.
        state_.add(ConnectionState::connected);
        initConnectionStateListener();
        const std::vector<BleService> services = co_await central_->discoverServices(address);
        RJLogger::d(QStringLiteral("WinBle 发现服务数量: ") + QString::number(services.size()));
        writeCharacteristic_ = findCharacteristic(services, wantWrite);
        notifyCharacteristic_ = findCharacteristic(services, wantNotify);
        if (!writeCharacteristic_ || !notifyCharacteristic_) {
            RJLogger::e(
                QStringLiteral("WinBle 连接失败: 未找到特征值 write=") +
                (writeCharacteristic_ ? writeCharacteristic_->uuid : QStringLiteral("null")) +
                QStringLiteral(", notify=") +
                (notifyCharacteristic_ ? notifyCharacteristic_->uuid : QStringLiteral("null")));
        } else {
            RJLogger::d(QStringLiteral("WinBle 特征值已找到: write=") + wantWrite +
                        QStringLiteral(", notify=") + wantNotify);
            // Started before notifications are switched on, since onNotification offers each
            // non-empty value to history_ as soon as it arrives.
            history_.start();
            // Without answers every request would wait for nothing: no answer channel, no link.
            QCoro::Task<bool> listening = initNotifyListener();
            if (co_await std::move(listening)) {
                const qm::Pending<void> drained = history_.done();
                co_await drained;
                ok = true;
            } else {
                RJLogger::e(QStringLiteral("WinBle 连接失败: 通知特征值无法订阅 notify=") +
                            wantNotify);
            }
        }
    } catch (const std::exception& e) {
        RJLogger::e(QStringLiteral("WinBle 连接失败: ") + QString::fromUtf8(e.what()));
    }
    // One cleanup for every failure above, thrown or not. It stands after the handler because
    // co_await is not allowed inside a catch block.
    if (!ok) co_await disconnect();
    co_return ok;
}

void WinBleConnector::initConnectionStateListener() {
    connectionSub_.cancel();
    if (!device_) return;
    connectionSub_ = central_->connectionStream(*device_).listen(
        [this](const bool& up) {
            state_.add(up ? ConnectionState::connected : ConnectionState::disconnected);
        },
        [this](std::exception_ptr e) {
            RJLogger::e(QStringLiteral("WinBle 连接状态监听错误: ") + qm::AppLogger::describe(e));
            state_.addError(e);
        });
}

// Notify or indicate is enough. The answer is kept in notifySupported_, which disconnect() reads
// to decide whether there is something to switch off.
QCoro::Task<bool> WinBleConnector::initNotifyListener() {
    if (!notifyCharacteristic_ || !device_) co_return false;
    notifySupported_ = notifyCharacteristic_->notify || notifyCharacteristic_->indicate;
    if (!notifySupported_) {
        RJLogger::e(QStringLiteral("WinBle 设备不支持 notifications"));
        co_return false;
    }
    try {
        // Listening begins before setNotify, so a value sent the moment notifications are enabled
        // already has a receiver.
        notifySub_ = central_->notifications(*device_, *notifyCharacteristic_)
                         .listen([this](const QByteArray& v) { onNotification(v); },
                                 [](std::exception_ptr e) {
                                     RJLogger::e(QStringLiteral("WinBle 通知监听错误: ") +
                                                 qm::AppLogger::describe(e));
                                 });
        // Local copies stay valid across the await, even if disconnect() resets the members
        // meanwhile.
        const QString id = *device_;
        const BleCharacteristic c = *notifyCharacteristic_;
        QCoro::Task<void> on = central_->setNotify(id, c, true);
        co_await std::move(on);
    } catch (const std::exception& e) {
        RJLogger::e(QStringLiteral("WinBle 初始化通知监听失败: ") + QString::fromUtf8(e.what()));
        notifySub_.cancel();
        co_return false;
    }
    co_return true;
}

void WinBleConnector::onNotification(const QByteArray& value) {
    if (value.isEmpty()) return;
    // Values the drain takes are kept from read_, so readers do not mistake old data for an
    // answer.
    if (history_.swallow(value, QStringLiteral("WinBle 收到历史数据: "))) return;
    read_.add(value);
}

// Notifications are switched off while the link may still be up, then the subscriptions end, then
// the link is closed. Cancelling connectionSub_ first leaves the final push below to announce the
// disconnect. With no device set, it still resets the state and pushes disconnected.
QCoro::Task<void> WinBleConnector::disconnect() {
    try {
        if (notifyCharacteristic_ && notifySupported_ && device_) {
            const BleCharacteristic c = *notifyCharacteristic_;
            co_await central_->setNotify(*device_, c, false);
        }
    } catch (const std::exception& e) {
        // The link may already be gone; the rest still has to be torn down.
        RJLogger::e(QStringLiteral("WinBle 断开连接错误: ") + QString::fromUtf8(e.what()));
    }
    notifySub_.cancel();
    connectionSub_.cancel();
    if (device_) {
        const QString id = *device_;
        // Has its own try block so that a failing central cannot stop the fields below from being
        // reset.
        try {
            co_await central_->disconnect(id);
            RJLogger::d(QStringLiteral("WinBle 设备已断开"));
        } catch (const std::exception& e) {
            RJLogger::e(QStringLiteral("WinBle 断开连接错误: ") + QString::fromUtf8(e.what()));
        }
    }
    writeCharacteristic_.reset();
    notifyCharacteristic_.reset();
    notifySupported_ = false;
    device_.reset();
    history_.clear();
    state_.add(ConnectionState::disconnected);
}

// Progress and errors travel only on the returned stream, as runWrite is started without being
// awaited. With no link, the stream carries one error and closes.
qm::Stream<double> WinBleConnector::writeToDevice(QByteArray bytes) {
    qm::StreamController<double> out;
    const qm::Stream<double> s = out.stream();
    if (!writeCharacteristic_ || !device_) {
        out.addError(std::runtime_error("设备未连接"));
        out.close();
        return s;
    }
    runWrite(std::move(bytes), out);
    return s;
}

QCoro::Task<void> WinBleConnector::runWrite(QByteArray bytes, qm::StreamController<double> out) {
    // Needs both optionals set, which writeToDevice checks. The copies keep the target fixed if
    // disconnect() clears the members during a write.
    const QString id = *device_;
    const BleCharacteristic c = *writeCharacteristic_;
    int chunk = BleCentral::kDefaultMtu - kAttHeader;
    try {
        const int mtu = co_await central_->requestMtu(id, kRequestedMtu);
        // A granted MTU of 512 gives pieces of 509 bytes. The floor of 1 keeps the loop advancing,
        // since an MTU of 3 would otherwise give a step of 0.
        chunk = std::max(1, mtu - kAttHeader);
    } catch (const std::exception& e) {
        RJLogger::w(QStringLiteral("WinBle 获取 MTU 失败，使用默认值: ") +
                    QString::fromUtf8(e.what()));
    }
    const qsizetype total = bytes.size();
    RJLogger::d(QStringLiteral("WinBle 开始写入数据: 总长度=") + QString::number(total) +
                QStringLiteral(", 分片大小=") + QString::number(chunk));
    // With 1200 bytes and pieces of 509, the ends are 509, 1018 and 1200, reported as about 42.4,
    // 84.8 and 100 percent. Empty input skips the loop and reports just the final 100.
    for (qsizetype offset = 0; offset < total; offset += chunk) {
        if (!central_->isConnected(id)) {
            out.addError(models::PrinterDisconnectException());
            out.close();
            co_return;
        }
        const qsizetype end = std::min<qsizetype>(offset + chunk, total);
        try {
            // A confirmed write that never ends would hold the printer's write lock for ever.
            QCoro::Task<void> piece =
                central_->writeWithin(id, c, bytes.mid(offset, end - offset), c.write);
            co_await std::move(piece);
        } catch (const std::exception& e) {
            const QString text = QString::fromUtf8(e.what());
            RJLogger::e(QStringLiteral("WinBle 写入失败: ") + text);
            // The error type depends on this case-sensitive match, so rewording the central's
            // message changes which exception callers receive.
            if (text.contains(QLatin1String("disconnected"))) {
                out.addError(models::PrinterDisconnectException());
            } else {
                out.addError(std::runtime_error(("发送失败: " + text).toStdString()));
            }
            out.close();
            co_return;
        }
        const double percent = double(end) / double(total) * 100.0;
        out.add(percent);
        RJLogger::t(QStringLiteral("WinBle 写入进度: %1/%2 (%3%)")
                        .arg(end)
                        .arg(total)
                        .arg(percent, 0, 'f', 1));
    }
    out.add(100.0);
    out.close();
    RJLogger::d(QStringLiteral("WinBle 数据写入完成"));
}

}  // namespace rj::connector
