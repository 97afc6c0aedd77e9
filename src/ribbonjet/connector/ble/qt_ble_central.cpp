// g++ 12 at -O2 reports the error slot of copied stream events as maybe uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "ribbonjet/connector/ble/qt_ble_central.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>
#include <QBluetoothLocalDevice>
#include <QLowEnergyController>
#include <QLowEnergyService>
#include <QPointer>
#include <stdexcept>
#include <vector>

#include "foundation/async/clock.h"
#include "foundation/async/pending.h"

namespace rj::connector {

namespace {

// The one spelling used for comparing UUIDs as text: lower case, hyphens, no braces. The notify
// map's lookups and the service search compare against it, so an identifier written otherwise
// would not match.
QString fullText(const QBluetoothUuid& u) {
    return u.toString(QUuid::WithoutBraces).toLower();
}

// Gives the short form only when the UUID is built on the Bluetooth base UUID.
// 0000ff02-0000-1000-8000-00805f9b34fb becomes ff02, and a value of 0x2a is padded to 002a. The
// 16-bit test has to come first, because such a UUID also converts to 32 bits and would come out
// as 0000ff02.
QString shortText(const QBluetoothUuid& u) {
    bool ok = false;
    const quint16 s16 = u.toUInt16(&ok);
    if (ok) return QStringLiteral("%1").arg(s16, 4, 16, QLatin1Char('0'));
    const quint32 s32 = u.toUInt32(&ok);
    if (ok) return QStringLiteral("%1").arg(s32, 8, 16, QLatin1Char('0'));
    return fullText(u);
}

std::runtime_error failure(const QString& what) {
    return std::runtime_error(what.toStdString());
}

// Waits for a confirmation, then drops the connections made for it whatever the outcome: those
// on the service only while it still exists.
QCoro::Task<void> awaitThenDisconnect(qm::Pending<void> done, QPointer<QLowEnergyService> service,
                                      std::vector<QMetaObject::Connection> onService,
                                      QMetaObject::Connection elsewhere) {
    // The error is kept and rethrown at the end so that the disconnects run on failure as well as
    // on success. Otherwise each failed write would leave its handlers on the service.
    std::exception_ptr error;
    try {
        co_await done;
    } catch (...) {
        error = std::current_exception();
    }
    QObject::disconnect(elsewhere);
    if (service) {
        for (const auto& c : onService) QObject::disconnect(c);
    }
    if (error) std::rethrow_exception(error);
}

}  // namespace

// What is kept for one device between connect and dropLink. It is held by a unique_ptr in links_,
// so its address stays the same while other devices come and go, which the signal handlers in
// connect rely on. The controller and services are Qt objects owned by their parents; the
// QPointers become null when those are deleted.
struct QtBleCentral::Link {
    QPointer<QLowEnergyController> controller;
    std::vector<QPointer<QLowEnergyService>> services;
    qm::StreamController<bool> connection{qm::StreamKind::broadcast};
    std::map<QString, qm::StreamController<QByteArray>> notify;  // by characteristic uuid
    bool up = false;
};

std::shared_ptr<BleCentral> platformBleCentral() {
    static const std::shared_ptr<BleCentral> one = std::make_shared<QtBleCentral>();
    return one;
}

QtBleCentral::QtBleCentral() : context_(std::make_unique<QObject>()) {}

// Signals are cut before the controller is deleted, because the handlers hold raw Link pointers
// and deletion could otherwise still call them. Deleting a controller also takes it off its parent
// context_, so it is not deleted twice.
QtBleCentral::~QtBleCentral() {
    for (auto& [id, l] : links_) {
        if (l->controller) {
            QObject::disconnect(l->controller, nullptr, nullptr, nullptr);
            delete l->controller;
        }
    }
}

// Answers unsupported, poweredOff or poweredOn; the other states of the enum are not produced
// here. The const_cast is there because the adapter handle is created on first use, inside a const
// query. Any host mode other than powered off counts as on, whether or not the adapter is
// discoverable.
BleAvailability QtBleCentral::availability() const {
    auto* self = const_cast<QtBleCentral*>(this);
    if (QBluetoothLocalDevice::allDevices().isEmpty()) {
        // The adapter went away: a new one gets a fresh handle.
        if (local_) local_->deleteLater();
        self->local_ = nullptr;
        return BleAvailability::unsupported;
    }
    if (!local_) {
        // Followed from here on, so a switched adapter reaches the listeners.
        self->local_ = new QBluetoothLocalDevice(context_.get());
        QObject::connect(local_, &QBluetoothLocalDevice::hostModeStateChanged, context_.get(),
                         [self](QBluetoothLocalDevice::HostMode m) {
                             self->reportAvailability(m == QBluetoothLocalDevice::HostPoweredOff
                                                          ? BleAvailability::poweredOff
                                                          : BleAvailability::poweredOn);
                         });
    }
    if (!local_->isValid()) return BleAvailability::unsupported;
    return local_->hostMode() == QBluetoothLocalDevice::HostPoweredOff ? BleAvailability::poweredOff
                                                                       : BleAvailability::poweredOn;
}

qm::Stream<BleAvailability> QtBleCentral::availabilityStream() {
    // The poll starts with the first caller and is shared by later ones. reported_ is filled
    // beforehand, so the state at that moment is not sent as a change; a caller that needs it
    // reads availability().
    if (!adapterPoll_.isActive()) {
        reported_ = availability();
        adapterPoll_ =
            qm::Timer::periodic(kAdapterPollMs, [this] { reportAvailability(availability()); });
    }
    return availability_.stream();
}

// Both the adapter's signal and the poll end up here, so the same change can be seen twice.
// Comparing with reported_ lets it through once.
void QtBleCentral::reportAvailability(BleAvailability a) {
    if (reported_ == a) return;
    reported_ = a;
    availability_.add(a);
}

// Throws when the adapter is not powered on or the agent refuses to start. As this is a coroutine,
// the exception reaches the caller through the awaited task.
QCoro::Task<void> QtBleCentral::startScan() {
    if (availability() != BleAvailability::poweredOn) throw failure("Bluetooth is off");
    // The agent is created once and reused. Its signals are connected only here, since connecting
    // them on each start would deliver every result several times after a restart.
    if (!agent_) {
        agent_ = new QBluetoothDeviceDiscoveryAgent(context_.get());
        agent_->setLowEnergyDiscoveryTimeout(0);  // until stopped
        QObject::connect(agent_, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, context_.get(),
                         [this](const QBluetoothDeviceInfo& i) { onDiscovered(i); });
        // Updates to a device already seen, such as a new signal strength, are reported as full
        // results again, so listeners must expect the same deviceId repeatedly.
        QObject::connect(agent_, &QBluetoothDeviceDiscoveryAgent::deviceUpdated, context_.get(),
                         [this](const QBluetoothDeviceInfo& i, QBluetoothDeviceInfo::Fields) {
                             onDiscovered(i);
                         });
        QObject::connect(agent_, &QBluetoothDeviceDiscoveryAgent::errorOccurred, context_.get(),
                         [this](QBluetoothDeviceDiscoveryAgent::Error) {
                             results_.addError(failure(agent_->errorString()));
                             scanning_.add(false);
                         });
        const auto ended = [this] { scanning_.add(false); };
        QObject::connect(agent_, &QBluetoothDeviceDiscoveryAgent::finished, context_.get(), ended);
        QObject::connect(agent_, &QBluetoothDeviceDiscoveryAgent::canceled, context_.get(), ended);
    }
    // When a scan is already running nothing is started and no scanning event is sent. Callers who
    // wait for the scanning stream must also look at isScanning().
    if (!agent_->isActive()) {
        agent_->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
        // start() can fail on the spot, so its error is read back at once and true is sent only
        // after that check.
        if (agent_->error() != QBluetoothDeviceDiscoveryAgent::NoError) {
            throw failure(agent_->errorString());
        }
        scanning_.add(true);
    }
    co_return;
}

void QtBleCentral::onDiscovered(const QBluetoothDeviceInfo& info) {
    // Devices with classic Bluetooth only are skipped; those that support both kinds pass.
    if (!(info.coreConfigurations() & QBluetoothDeviceInfo::LowEnergyCoreConfiguration)) return;
    BleScanResult r;
    r.deviceId = info.address().toString();
    r.name = info.name();
    // An RSSI of 0 is treated as no reading, and the field stays empty.
    if (info.rssi() != 0) r.rssi = info.rssi();
    for (const QBluetoothUuid& u : info.serviceUuids()) r.serviceUuids << fullText(u);
    const QMultiHash<quint16, QByteArray> data = info.manufacturerData();
    for (auto it = data.cbegin(); it != data.cend(); ++it)
        r.manufacturerData[it.key()] = it.value();
    results_.add(r);
}

// Only asks the agent to stop. The false on the scanning stream comes from the agent's canceled or
// finished signal, so it is not sent when no scan was running.
QCoro::Task<void> QtBleCentral::stopScan() {
    if (agent_ && agent_->isActive()) agent_->stop();
    co_return;
}

bool QtBleCentral::isScanning() const {
    return agent_ && agent_->isActive();
}

// Upper-casing makes the lookup independent of how the caller spelled the address, and connect and
// disconnect form their keys the same way. The result is borrowed: dropLink deletes the Link, so
// look it up again after a co_await instead of keeping the pointer. Null means no link is known.
QtBleCentral::Link* QtBleCentral::link(const QString& deviceId) const {
    const auto it = links_.find(deviceId.toUpper());
    return it == links_.end() ? nullptr : it->second.get();
}

QCoro::Task<void> QtBleCentral::connect(const QString& deviceId) {
    const QString key = deviceId.toUpper();
    // A live link is left as it is and the call succeeds at once. Anything else under this key is
    // the remainder of an earlier attempt and is removed first.
    if (Link* l = link(key); l && l->up) co_return;
    dropLink(key);
    // Built from the address alone, so connecting needs no earlier scan result. The core
    // configuration has to be set by hand, because a hand-made info does not say that the device
    // speaks Low Energy.
    QBluetoothDeviceInfo info(QBluetoothAddress(key), QString(), 0);
    info.setCoreConfigurations(QBluetoothDeviceInfo::LowEnergyCoreConfiguration);
    auto l = std::make_unique<Link>();
    QLowEnergyController* c = QLowEnergyController::createCentral(info, context_.get());
    l->controller = c;
    Link* raw = l.get();
    links_[key] = std::move(l);
    qm::Pending<void> opened;
    // raw stays valid for these handlers because dropLink and the destructor cut the controller's
    // signals before the Link goes. They are connected before connectToDevice so that no early
    // signal is missed.
    QObject::connect(c, &QLowEnergyController::connected, c, [opened, raw]() mutable {
        raw->up = true;
        raw->connection.add(true);
        qm::znCompleteSafe(opened);
    });
    QObject::connect(c, &QLowEnergyController::errorOccurred, c,
                     [opened, c](QLowEnergyController::Error) mutable {
                         qm::znCompleteErrorSafe(opened, failure(c->errorString()));
                     });
    // Serves two moments: during connect it fails the wait, and later, when opened is already
    // complete, only the state change and the false event matter.
    QObject::connect(c, &QLowEnergyController::disconnected, c, [opened, raw]() mutable {
        qm::znCompleteErrorSafe(opened, failure(QStringLiteral("device disconnected")));
        raw->up = false;
        raw->connection.add(false);
    });
    c->connectToDevice();
    co_await opened;
}

// The order matters. Signals go first, so the disconnected signal caused here cannot reach a Link
// about to be erased. deleteLater keeps the controller alive until the event loop runs again, in
// case this was reached from one of its own signals. Closing the streams ends their listeners, so
// after a reconnect connectionStream and notifications must be asked for again.
void QtBleCentral::dropLink(const QString& key) {
    const auto it = links_.find(key);
    if (it == links_.end()) return;
    if (QLowEnergyController* c = it->second->controller) {
        QObject::disconnect(c, nullptr, nullptr, nullptr);
        c->disconnectFromDevice();
        c->deleteLater();
    }
    it->second->connection.close();
    for (auto& [u, n] : it->second->notify) n.close();
    links_.erase(it);
}

QCoro::Task<void> QtBleCentral::disconnect(const QString& deviceId) {
    const QString key = deviceId.toUpper();
    // The false event has to be sent here, because dropLink silences the controller and closes the
    // stream before any signal could report it.
    if (Link* l = link(key); l && l->up) {
        l->up = false;
        l->connection.add(false);
    }
    dropLink(key);
    co_return;
}

bool QtBleCentral::isConnected(const QString& deviceId) const {
    const Link* l = link(deviceId);
    // Both views must agree: up follows the signals handled so far, while the controller's state
    // may already say unconnected before the signal arrives.
    return l && l->up && l->controller &&
           l->controller->state() != QLowEnergyController::UnconnectedState;
}

QStringList QtBleCentral::connectedDevices() const {
    QStringList out;
    for (const auto& [id, l] : links_) {
        if (isConnected(id)) out << id;
    }
    return out;
}

qm::Stream<bool> QtBleCentral::connectionStream(const QString& deviceId) {
    if (Link* l = link(deviceId)) return l->connection.stream();
    // A device without a link gets a stream that says false and ends, so the caller needs no
    // special case for an unknown id.
    qm::StreamController<bool> gone;
    gone.add(false);
    gone.close();
    return gone.stream();
}

// Runs in two stages: first the list of services, then for each service in turn its details, since
// characteristics are known only after discoverDetails has finished. It also fills the service
// list that write and setNotify search, so those work only after this call.
QCoro::Task<std::vector<BleService>> QtBleCentral::discoverServices(const QString& deviceId) {
    Link* l = link(deviceId);
    if (!l || !l->up) throw failure(QStringLiteral("device is not connected"));
    QLowEnergyController* c = l->controller;
    qm::Pending<void> found;
    const auto done = QObject::connect(c, &QLowEnergyController::discoveryFinished, c,
                                       [found]() mutable { qm::znCompleteSafe(found); });
    const auto lost =
        QObject::connect(c, &QLowEnergyController::disconnected, c, [found]() mutable {
            qm::znCompleteErrorSafe(found, failure(QStringLiteral("disconnected")));
        });
    c->discoverServices();
    co_await found;
    QObject::disconnect(done);
    QObject::disconnect(lost);
    std::vector<BleService> out;
    l->services.clear();
    for (const QBluetoothUuid& su : c->services()) {
        QLowEnergyService* s = c->createServiceObject(su, c);
        if (!s) continue;
        qm::Pending<void> details;
        QObject::connect(s, &QLowEnergyService::stateChanged, s,
                         [details](QLowEnergyService::ServiceState st) mutable {
                             // Intermediate states are passed over; the characteristics can be
                             // read once this state is reached.
                             if (st == QLowEnergyService::RemoteServiceDiscovered)
                                 qm::znCompleteSafe(details);
                         });
        QObject::connect(s, &QLowEnergyService::errorOccurred, s,
                         [details](QLowEnergyService::ServiceError) mutable {
                             qm::znCompleteErrorSafe(details,
                                                     failure(QStringLiteral("service discovery")));
                         });
        s->discoverDetails();
        co_await details;
        // The link may have been dropped while the details were awaited, so it is looked up afresh
        // rather than used through the old pointer.
        Link* now = link(deviceId);
        if (!now) throw failure(QStringLiteral("device disconnected"));
        now->services.push_back(s);
        // Finds the link by id for each value instead of holding a pointer that could outlive it.
        // A value is passed on only if notifications() has already created a stream for that
        // characteristic; otherwise it is discarded.
        QObject::connect(s, &QLowEnergyService::characteristicChanged, s,
                         [this, deviceId](const QLowEnergyCharacteristic& ch, const QByteArray& v) {
                             if (Link* k = link(deviceId)) {
                                 const auto it = k->notify.find(fullText(ch.uuid()));
                                 if (it != k->notify.end()) it->second.add(v);
                             }
                         });
        BleService bs{fullText(su), {}};
        for (const QLowEnergyCharacteristic& ch : s->characteristics()) {
            const auto p = ch.properties();
            bs.characteristics.push_back(
                BleCharacteristic{fullText(su), fullText(ch.uuid()), shortText(ch.uuid()),
                                  bool(p & QLowEnergyCharacteristic::Write),
                                  bool(p & QLowEnergyCharacteristic::WriteNoResponse),
                                  bool(p & QLowEnergyCharacteristic::Notify),
                                  bool(p & QLowEnergyCharacteristic::Indicate)});
        }
        out.push_back(std::move(bs));
    }
    co_return out;
}

// The requested size is ignored. When the controller has no positive MTU this throws, whereas
// currentMtu falls back to kDefaultMtu in the same situation.
QCoro::Task<int> QtBleCentral::requestMtu(const QString& deviceId, int) {
    // BlueZ negotiates the MTU itself when the link comes up; this reads the result.
    const Link* l = link(deviceId);
    if (!l || !l->controller || l->controller->mtu() <= 0) {
        throw failure(QStringLiteral("no MTU answer"));
    }
    co_return l->controller->mtu();
}

int QtBleCentral::currentMtu(const QString& deviceId) const {
    const Link* l = link(deviceId);
    if (!l || !l->controller || l->controller->mtu() <= 0) return kDefaultMtu;
    return l->controller->mtu();
}

// Searches only what discoverServices stored. Before discovery, or after the link is gone, the
// result is null, which write and setNotify report as device is not connected.
QLowEnergyService* QtBleCentral::service(const QString& deviceId,
                                         const BleCharacteristic& c) const {
    const Link* l = link(deviceId);
    if (!l) return nullptr;
    for (const auto& s : l->services) {
        if (s && fullText(s->serviceUuid()) == c.serviceUuid) return s;
    }
    return nullptr;
}

QCoro::Task<void> QtBleCentral::write(const QString& deviceId, const BleCharacteristic& c,
                                      QByteArray bytes, bool withResponse) {
    QLowEnergyService* s = service(deviceId, c);
    if (!s || !isConnected(deviceId)) throw failure(QStringLiteral("device is not connected"));
    const QLowEnergyCharacteristic ch = s->characteristic(QBluetoothUuid(QUuid(c.uuid)));
    if (!ch.isValid()) throw failure(QStringLiteral("unknown characteristic ") + c.uuid);
    // Without a response there is nothing to wait for: the call returns once Qt has the bytes, so
    // success here does not mean that the device received them.
    if (!withResponse) {
        s->writeCharacteristic(ch, bytes, QLowEnergyService::WriteWithoutResponse);
        co_return;
    }
    // Five events can end the wait: the confirmation, a service error, the controller
    // disconnecting, the service being destroyed, or the time limit. All of them complete the same
    // pending, and the first one decides the outcome.
    qm::Pending<void> written;
    QPointer<QLowEnergyService> guard(s);
    // The handler does not look at which characteristic was written, so confirmed writes on one
    // service must follow one another. BLEConnector::runWrite does this by waiting for each piece
    // before sending the next.
    const auto ok =
        QObject::connect(s, &QLowEnergyService::characteristicWritten, s,
                         [written](const QLowEnergyCharacteristic&, const QByteArray&) mutable {
                             qm::znCompleteSafe(written);
                         });
    const auto bad = QObject::connect(
        s, &QLowEnergyService::errorOccurred, s,
        [written](QLowEnergyService::ServiceError e) mutable {
            // An OperationError is worded as a lost link, which runWrite recognises and turns into
            // a PrinterDisconnectException. Other errors keep their code in the text and end as a
            // plain send failure.
            qm::znCompleteErrorSafe(written,
                                    failure(e == QLowEnergyService::OperationError
                                                ? QStringLiteral("device disconnected")
                                                : QStringLiteral("write failed (%1)").arg(int(e))));
        });
    // A link that drops, or a service that goes, without an error of its own.
    const auto dropped = QObject::connect(
        link(deviceId)->controller, &QLowEnergyController::disconnected, s, [written]() mutable {
            qm::znCompleteErrorSafe(written, failure(QStringLiteral("device disconnected")));
        });
    // Needed for dropLink, which cuts the controller's signals, so the handler above stays silent
    // there. The service is a child of the controller and is destroyed with it, and that ends the
    // wait. The receiver is context_ and not the service itself, which is why this connection is
    // passed separately to awaitThenDisconnect.
    const auto gone = QObject::connect(s, &QObject::destroyed, context_.get(), [written]() mutable {
        qm::znCompleteErrorSafe(written, failure(QStringLiteral("device disconnected")));
    });
    qm::Timer limit = qm::Timer::singleShot(kConfirmTimeoutMs, [written]() mutable {
        qm::znCompleteErrorSafe(written, failure(QStringLiteral("write timed out")));
    });
    // Sent only after all handlers are in place, so a quick confirmation or error is not lost.
    s->writeCharacteristic(ch, bytes, QLowEnergyService::WriteWithResponse);
    std::vector<QMetaObject::Connection> own{ok, bad, dropped};
    co_await awaitThenDisconnect(written, guard, std::move(own), gone);
}

QCoro::Task<void> QtBleCentral::setNotify(const QString& deviceId, const BleCharacteristic& c,
                                          bool enabled) {
    QLowEnergyService* s = service(deviceId, c);
    if (!s) throw failure(QStringLiteral("device is not connected"));
    const QLowEnergyCharacteristic ch = s->characteristic(QBluetoothUuid(QUuid(c.uuid)));
    const QLowEnergyDescriptor cccd =
        ch.descriptor(QBluetoothUuid::DescriptorType::ClientCharacteristicConfiguration);
    // A characteristic is switched to notify through this descriptor, so one without it cannot be
    // subscribed to.
    if (!cccd.isValid()) throw failure(QStringLiteral("notifications not supported"));
    // The descriptor holds a 16-bit little-endian value: 0x0001 for notifications is sent as the
    // bytes 01 00, and 0x0002 for indications as 02 00. Notifications are preferred when the
    // characteristic offers both.
    const QByteArray value = !enabled   ? QByteArray::fromHex("0000")
                             : c.notify ? QByteArray::fromHex("0100")
                                        : QByteArray::fromHex("0200");
    if (!enabled) {
        // Turning off is part of a teardown that must not wait on a link that may be dead.
        s->writeDescriptor(cccd, value);
        co_return;
    }
    qm::Pending<void> confirmed;
    QPointer<QLowEnergyService> guard(s);
    const auto ok = QObject::connect(
        s, &QLowEnergyService::descriptorWritten, s,
        [confirmed, cccd](const QLowEnergyDescriptor& d, const QByteArray&) mutable {
            // Confirmations for other kinds of descriptor on the same service are ignored.
            if (d.uuid() == cccd.uuid()) qm::znCompleteSafe(confirmed);
        });
    const auto bad = QObject::connect(
        s, &QLowEnergyService::errorOccurred, s,
        [confirmed](QLowEnergyService::ServiceError e) mutable {
            qm::znCompleteErrorSafe(
                confirmed, failure(QStringLiteral("subscription refused (%1)").arg(int(e))));
        });
    // As in write, this ends the wait when the service is deleted along with its controller.
    const auto gone =
        QObject::connect(s, &QObject::destroyed, context_.get(), [confirmed]() mutable {
            qm::znCompleteErrorSafe(confirmed, failure(QStringLiteral("device disconnected")));
        });
    qm::Timer limit = qm::Timer::singleShot(kConfirmTimeoutMs, [confirmed]() mutable {
        qm::znCompleteErrorSafe(confirmed, failure(QStringLiteral("subscription not confirmed")));
    });
    s->writeDescriptor(cccd, value);
    std::vector<QMetaObject::Connection> own{ok, bad};
    co_await awaitThenDisconnect(confirmed, guard, std::move(own), gone);
}

// Needs a link but not yet a subscription, and should be called before setNotify, because values
// without a stream are discarded. Callers for the same characteristic share one broadcast stream,
// which lives until dropLink closes it. This is no coroutine, so the exception for a missing link
// is thrown straight from the call.
qm::Stream<QByteArray> QtBleCentral::notifications(const QString& deviceId,
                                                   const BleCharacteristic& c) {
    Link* l = link(deviceId);
    if (!l) throw failure(QStringLiteral("device is not connected"));
    auto it = l->notify.find(c.uuid);
    if (it == l->notify.end()) {
        it = l->notify.emplace(c.uuid, qm::StreamController<QByteArray>(qm::StreamKind::broadcast))
                 .first;
    }
    return it->second.stream();
}

}  // namespace rj::connector
