// g++ 12 at -O2 reports the error slot of copied stream events as maybe uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "ribbonjet/connector/classic/classic_bluetooth_connector.h"

#include <stdexcept>

#include "foundation/app_logger.h"
#include "foundation/async/clock.h"
#include "ribbonjet/models/printer_disconnect_exception.h"
#include "ribbonjet/models/rj_logger.h"

namespace rj::connector {

using enums::ConnectionState;
using models::RJLogger;

namespace {}  // namespace

// One connector serves the whole process. It is built on the first call over the shared platform
// side, and the function-local static runs that construction once even if two threads race for it.
std::shared_ptr<ClassicBluetoothConnector> ClassicBluetoothConnector::instance() {
    static const std::shared_ptr<ClassicBluetoothConnector> one =
        std::make_shared<ClassicBluetoothConnector>(platformClassicBluetooth());
    return one;
}

ClassicBluetoothConnector::ClassicBluetoothConnector(std::shared_ptr<ClassicBluetoothSide> side)
    : side_(std::move(side)) {}

// A closed controller is replaced by a new broadcast one before the event goes in, so a listener
// of the old stream has to subscribe again through connectionStateStream().
void ClassicBluetoothConnector::sendConnectionState(ConnectionState s) {
    if (state_.isClosed())
        state_ = qm::StreamController<ConnectionState>(qm::StreamKind::broadcast);
    state_.add(s);
}

qm::Stream<ConnectionState> ClassicBluetoothConnector::connectionStateStream() {
    if (state_.isClosed())
        state_ = qm::StreamController<ConnectionState>(qm::StreamKind::broadcast);
    return state_.stream();
}

// disconnect() closes read_, so a reader that asks afterwards gets a fresh controller. connect()
// replaces read_ only when it is closed, which keeps a reader that subscribed before connecting
// attached.
qm::Stream<QByteArray> ClassicBluetoothConnector::readFromDeviceStream() {
    if (read_.isClosed()) read_ = qm::StreamController<QByteArray>(qm::StreamKind::broadcast);
    return read_.stream();
}

qm::Stream<models::PrinterDeviceModel> ClassicBluetoothConnector::startScan() {
    qm::StreamController<models::PrinterDeviceModel> out;
    // Listening starts before discovery does, so a device found at once is not missed.
    scanSub_ = side_->found().listen(
        [out](const ClassicDeviceInfo& d) mutable {
            const models::BluetoothDeviceModel record = BluetoothRecords::fromBL(d);
            RJLogger::t(QStringLiteral("classic bl Found ") + record.toString() +
                        QStringLiteral(" device!"));
            // The test is a case-sensitive suffix: a device named "P1 LE" is logged and dropped,
            // while "P1 LE 2" goes on to the printer lookup.
            if (d.name.endsWith(QLatin1String("LE"))) {
                RJLogger::i(QStringLiteral("发现LE设备，不处理"));
                return;
            }
            // A record that yields no printer is left out of the scan without an error.
            if (auto p = BluetoothRecords::toPrinter(record, enums::ConnectType::classicBluetooth))
                out.add(*p);
        },
        [out](std::exception_ptr e) mutable {
            RJLogger::e(QStringLiteral("classic bl error : ") + qm::AppLogger::describe(e));
            out.addError(e);
        });
    [](ClassicBluetoothConnector* self,
       qm::StreamController<models::PrinterDeviceModel> out) -> QCoro::Task<void> {
        // co_await is not allowed inside a catch handler, so the exception is kept here and
        // stopScan() is awaited after the try block. The coroutine takes self and out as
        // parameters because those are copied into its frame, while lambda captures would die with
        // the temporary lambda.
        std::exception_ptr failed;
        try {
            co_await self->side_->startDiscovery();
        } catch (...) {
            failed = std::current_exception();
        }
        if (failed) {
            RJLogger::e(QStringLiteral("开启扫描失败：") + qm::AppLogger::describe(failed));
            out.addError(failed);
            co_await self->stopScan();
        }
    }(this, out);
    return out.stream();
}

// The side stops first and the subscription goes second, so devices reported until the stop still
// reach the scan's stream.
QCoro::Task<void> ClassicBluetoothConnector::stopScan() {
    co_await side_->stopDiscovery();
    scanSub_.cancel();
    co_await qm::delayMs(0);
}

// Opens the link, then holds back the result until the printer's old data has drained. A model
// without the classic type or a classic record, a null link and a std::exception on the way all
// give false.
QCoro::Task<bool> ClassicBluetoothConnector::connect(models::PrinterDeviceModel model) {
    const auto& types = model.availableConnectTypes;
    if (std::find(types.begin(), types.end(), enums::ConnectType::classicBluetooth) ==
        types.end()) {
        co_return false;
    }
    // A printer can carry several Bluetooth records, so the first classic one supplies the
    // address.
    const auto& records = model.bluetoothDeviceModels;
    const auto record = std::find_if(records.begin(), records.end(), [](const auto& r) {
        return r.bluetoothModel == enums::BluetoothModel::classic;
    });
    if (record == records.end()) co_return false;
    const QString address = record->address;
    try {
        std::shared_ptr<SerialLink> link = co_await side_->connect(address);
        // Stored before the null check, so a null link also clears the previous one and a later
        // write reports a lost link.
        currentConnection_ = link;
        if (!link) co_return false;
        if (read_.isClosed()) read_ = qm::StreamController<QByteArray>(qm::StreamKind::broadcast);
        // Nothing suspends between this listen and history_.start(), so received chunks meet an
        // open drain. The end of the input is what reports a link that went down by itself.
        readSub_ = link->input().listen(
            [this](const QByteArray& b) { onReceived(b); },
            [this](std::exception_ptr e) {
                RJLogger::e(QStringLiteral("标准蓝牙监听返回失败: ") + qm::AppLogger::describe(e));
                disconnect();
            },
            [this] { sendConnectionState(ConnectionState::disconnected); });
        history_.start();
        // This is a copy of the wait. If disconnect() clears the drain meanwhile, the wait
        // completes and the checks below find the link down.
        const qm::Pending<void> drained = history_.done();
        co_await drained;
        // The drain takes at least its quiet period, and the link may drop in that time, so its
        // state is read again instead of assumed.
        if (link->isConnected()) sendConnectionState(ConnectionState::connected);
        co_return link->isConnected();
    } catch (const std::exception& e) {
        RJLogger::e(QStringLiteral("标准蓝牙连接失败: ") + QString::fromUtf8(e.what()));
    }
    co_return false;
}

// Readers see a chunk only if the drain refuses it, which it does once its wait has completed or
// been cleared.
void ClassicBluetoothConnector::onReceived(const QByteArray& b) {
    if (history_.swallow(b, QStringLiteral("收到历史数据: "))) return;
    if (!read_.isClosed()) read_.add(b);
}

qm::Stream<double> ClassicBluetoothConnector::writeToDevice(QByteArray bytes) {
    qm::StreamController<double> out;
    const qm::Stream<double> s = out.stream();
    runWrite(std::move(bytes), out);
    return s;
}

QCoro::Task<void> ClassicBluetoothConnector::runWrite(QByteArray bytes,
                                                      qm::StreamController<double> out) {
    // Gives the caller of writeToDevice() a turn to listen to the returned stream before the first
    // event is added.
    co_await qm::delayMs(0);
    std::exception_ptr failed;
    try {
        // Nothing connected yet is a lost link too: there is no link to write on.
        if (!currentConnection_) throw std::runtime_error("Not connected!");
        // The local pointer keeps the link alive across the wait below, even if connect() stores
        // another one meanwhile.
        const std::shared_ptr<SerialLink> link = currentConnection_;
        link->write(bytes);
        out.add(0.0);
        co_await link->allSent();
        out.add(100.0);
        out.close();
        co_return;
    } catch (...) {
        failed = std::current_exception();
    }
    const QString text = qm::AppLogger::describe(failed);
    RJLogger::e(QStringLiteral("标准蓝牙发送消息失败: ") + text);
    // The message text decides the kind of error. The check above, IoDeviceSerialLink::write(),
    // allSent() and linkLost() all use exactly this text; a changed wording in one of them would
    // turn a lost link into the general send failure.
    if (text.contains(QLatin1String("Not connected!"))) {
        sendConnectionState(ConnectionState::disconnected);
        out.addError(models::PrinterDisconnectException());
    } else {
        out.addError(std::runtime_error("发送失败"));
    }
    out.close();
}

// finish() fails the writes still waiting and ends the input. currentConnection_ stays set, but
// its link is down, so a later write throws "Not connected!" and is reported as a disconnect.
QCoro::Task<void> ClassicBluetoothConnector::disconnect() {
    if (currentConnection_) currentConnection_->finish();
    sendConnectionState(ConnectionState::disconnected);
    read_.close();
    readSub_.cancel();
    // Completes the drain, so a connect() still waiting on it resumes and returns false instead of
    // hanging.
    history_.clear();
    co_await qm::delayMs(0);
}

}  // namespace rj::connector
