// g++ 12 at -O2 reports the error slot of copied stream events as maybe uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "ribbonjet/connector/classic/serial_link.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>
#include <QBluetoothSocket>
#include <QIODevice>
#include <QSerialPort>
#include <stdexcept>

namespace rj::connector {

// Wires the device's signals to the link. The device is the context object of each connection, so
// they end with it, but the lambdas hold a bare this, which is why the destructor has to cut them
// first.
IoDeviceSerialLink::IoDeviceSerialLink(QIODevice* device) : device_(device) {
    QObject::connect(device, &QIODevice::readyRead, device, [this] {
        // Takes all that is buffered as one chunk. Chunk borders follow the arrival of data, not
        // the printer's messages.
        const QByteArray b = device_->readAll();
        if (!b.isEmpty()) input_.add(b);
    });
    QObject::connect(device, &QIODevice::bytesWritten, device, [this](qint64) { checkSent(); });
    // Fires for any close, including the one in finish(), so the link is marked down whoever
    // closes the device.
    QObject::connect(device, &QIODevice::aboutToClose, device,
                     [this] { linkLost(QStringLiteral("closed")); });
    // The cast gives null for other device types. Only the three listed errors end a serial port
    // link; a TimeoutError, for example, leaves it up.
    if (auto* port = qobject_cast<QSerialPort*>(device)) {
        QObject::connect(port, &QSerialPort::errorOccurred, port,
                         [this, port](QSerialPort::SerialPortError e) {
                             // A pty whose other end closed reads as an I/O error.
                             if (e == QSerialPort::ResourceError || e == QSerialPort::ReadError ||
                                 e == QSerialPort::PermissionError) {
                                 linkLost(port->errorString());
                             }
                         });
    }
    // For a socket, any error ends the link, as does a plain disconnect.
    if (auto* socket = qobject_cast<QBluetoothSocket*>(device)) {
        QObject::connect(socket, &QBluetoothSocket::disconnected, socket,
                         [this] { linkLost(QStringLiteral("disconnected")); });
        QObject::connect(
            socket, &QBluetoothSocket::errorOccurred, socket,
            [this, socket](QBluetoothSocket::SocketError) { linkLost(socket->errorString()); });
    }
}

// The connections are removed before close(), because close() emits aboutToClose and would call
// linkLost() on an object being destroyed. The QPointer is null if the device was deleted
// elsewhere, and then there is nothing to do.
IoDeviceSerialLink::~IoDeviceSerialLink() {
    if (QIODevice* d = device_) {
        QObject::disconnect(d, nullptr, nullptr, nullptr);
        d->close();
        delete d;
    }
}

// A deleted device counts as having nothing left to send, so callers test up_ first.
qint64 IoDeviceSerialLink::pending() const {
    return device_ ? device_->bytesToWrite() : 0;
}

void IoDeviceSerialLink::write(const QByteArray& bytes) {
    if (!up_ || !device_) throw std::runtime_error("Not connected!");
    // A return of -1 and a partly accepted write both count as failure. The device's own text is
    // thrown here, so the connector normally reports a failed send and not a lost link.
    if (device_->write(bytes) != bytes.size()) {
        throw std::runtime_error(device_->errorString().toStdString());
    }
}

// Returns at once if nothing is queued. Otherwise a copy of the wait goes into waiters_, where
// checkSent() completes it or linkLost() fails it.
QCoro::Task<void> IoDeviceSerialLink::allSent() {
    if (!up_) throw std::runtime_error("Not connected!");
    if (pending() == 0) co_return;
    qm::Pending<void> sent;
    waiters_.push_back(sent);
    co_await sent;
}

// Asks the device what is left instead of adding up the signal's counts. With 300 bytes queued, a
// signal after 200 finds 100 pending and returns; the one after the last 100 finds 0 and completes
// the waiters.
void IoDeviceSerialLink::checkSent() {
    if (pending() > 0) return;
    std::vector<qm::Pending<void>> done;
    // The list is swapped out first, so a resumed waiter that calls allSent() again adds to
    // waiters_ and not to the list being walked.
    done.swap(waiters_);
    for (auto& w : done) qm::znCompleteSafe(w);
}

// The body runs once per link, although close, disconnect and error signals may all arrive for the
// same loss. up_ falls before the waiters are failed, so code they resume already sees the link
// down.
void IoDeviceSerialLink::linkLost(const QString& why) {
    if (!up_) return;
    up_ = false;
    std::vector<qm::Pending<void>> open;
    open.swap(waiters_);
    for (auto& w : open) qm::znCompleteErrorSafe(w, std::runtime_error("Not connected!"));
    Q_UNUSED(why);
    input_.close();
}

// Gives pending output one chance with a timeout of 0, so the caller is not held up; bytes still
// queued after that are not waited for.
void IoDeviceSerialLink::finish() {
    if (device_) {
        device_->waitForBytesWritten(0);
        device_->close();
    }
    // close() has usually done this through aboutToClose, and then the call returns early. It
    // matters when the device is already gone.
    linkLost(QStringLiteral("finished"));
}

namespace {

// Finds devices and opens sockets through Qt. The class is no QObject, so context_ stands in as
// the receiver of the agent's signals and as its parent; destroying it ends both.
class QtClassicBluetooth : public ClassicBluetoothSide {
public:
    QtClassicBluetooth() : context_(std::make_unique<QObject>()) {}

    // Turns the socket's connected and error signals into one awaitable result. A failure is
    // thrown to the caller, and on success the returned link owns the socket.
    QCoro::Task<std::shared_ptr<SerialLink>> connect(const QString& address) override {
        auto* socket = new QBluetoothSocket(QBluetoothServiceInfo::RfcommProtocol);
        qm::Pending<void> opened;
        const auto ok = QObject::connect(socket, &QBluetoothSocket::connected, socket,
                                         [opened]() mutable { qm::znCompleteSafe(opened); });
        const auto bad = QObject::connect(
            socket, &QBluetoothSocket::errorOccurred, socket,
            [opened, socket](QBluetoothSocket::SocketError) mutable {
                qm::znCompleteErrorSafe(opened,
                                        std::runtime_error(socket->errorString().toStdString()));
            });
        // Started only after both handlers are in place, so an error raised during the call itself
        // is caught too.
        socket->connectToService(QBluetoothAddress(address),
                                 QBluetoothUuid(QBluetoothUuid::ServiceClassUuid::SerialPort));
        try {
            co_await opened;
        } catch (...) {
            // The coroutine may be resumed from inside the socket's own error signal, so the
            // socket must not be deleted directly here.
            socket->deleteLater();
            throw;
        }
        // These handlers belong to the opening phase only. From here on the link installs its own.
        QObject::disconnect(ok);
        QObject::disconnect(bad);
        co_return std::make_shared<IoDeviceSerialLink>(socket);
    }

    QCoro::Task<void> startDiscovery() override {
        // The agent is made and wired by the first scan and then reused, so a second scan does not
        // deliver each device twice.
        if (!agent_) {
            agent_ = new QBluetoothDeviceDiscoveryAgent(context_.get());
            QObject::connect(
                agent_, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, context_.get(),
                [this](const QBluetoothDeviceInfo& i) {
                    // Devices that report only Low Energy are skipped. One that supports both has
                    // the base rate bit set and passes.
                    if (!(i.coreConfigurations() & QBluetoothDeviceInfo::BaseRateCoreConfiguration))
                        return;
                    // An RSSI of 0 is taken as not known and becomes an empty optional, while -60
                    // is kept as it is.
                    found_.add(
                        ClassicDeviceInfo{i.address().toString(), i.name(),
                                          i.rssi() ? std::optional<int>(i.rssi()) : std::nullopt});
                });
            QObject::connect(
                agent_, &QBluetoothDeviceDiscoveryAgent::errorOccurred, context_.get(),
                [this](QBluetoothDeviceDiscoveryAgent::Error) {
                    found_.addError(std::runtime_error(agent_->errorString().toStdString()));
                });
            QObject::connect(agent_, &QBluetoothDeviceDiscoveryAgent::finished, context_.get(),
                             [this] { scanning_.add(false); });
        }
        agent_->start(QBluetoothDeviceDiscoveryAgent::ClassicMethod);
        // Some errors are already set when start() returns. Throwing here makes the scan fail for
        // the caller and keeps true out of the scanning stream.
        if (agent_->error() != QBluetoothDeviceDiscoveryAgent::NoError) {
            throw std::runtime_error(agent_->errorString().toStdString());
        }
        scanning_.add(true);
        co_return;
    }

    QCoro::Task<void> stopDiscovery() override {
        if (agent_ && agent_->isActive()) agent_->stop();
        // stop() ends in the agent's canceled signal and not in finished, so false has to be added
        // here. It is also added when no scan was running.
        scanning_.add(false);
        co_return;
    }

    qm::Stream<ClassicDeviceInfo> found() override { return found_.stream(); }
    qm::Stream<bool> scanningStream() override { return scanning_.stream(); }

private:
    std::unique_ptr<QObject> context_;
    QPointer<QBluetoothDeviceDiscoveryAgent> agent_;
    qm::StreamController<ClassicDeviceInfo> found_{qm::StreamKind::broadcast};
    qm::StreamController<bool> scanning_{qm::StreamKind::broadcast};
};

}  // namespace

// One side is shared by all callers, and with it one discovery agent and one pair of streams.
std::shared_ptr<ClassicBluetoothSide> platformClassicBluetooth() {
    static const std::shared_ptr<ClassicBluetoothSide> one = std::make_shared<QtClassicBluetooth>();
    return one;
}

}  // namespace rj::connector
