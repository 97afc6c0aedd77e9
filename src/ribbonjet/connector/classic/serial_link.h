#pragma once
// A byte link to a printer that behaves like a serial port (an RFCOMM socket in the program,
// a pty in tests), and the classic Bluetooth side that finds devices and opens such links.

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QPointer>
#include <memory>

#include "foundation/async/pending.h"
#include "foundation/async/stream.h"
#include "ribbonjet/connector/bluetooth_records.h"

class QIODevice;

namespace rj::connector {

class SerialLink {
public:
    virtual ~SerialLink() = default;
    virtual bool isConnected() const = 0;
    // Queues the bytes; std::runtime_error "Not connected!" once the link is down.
    virtual void write(const QByteArray& bytes) = 0;
    // Completes when every queued byte has left; fails with "Not connected!" when the link
    // goes first.
    virtual QCoro::Task<void> allSent() = 0;
    // Received bytes; done when the link ends, an error when it breaks (multi-listener).
    virtual qm::Stream<QByteArray> input() = 0;
    virtual void finish() = 0;
};

// A link over an open QIODevice it owns (QBluetoothSocket, QSerialPort).
class IoDeviceSerialLink : public SerialLink {
public:
    // The device must be open already.
    explicit IoDeviceSerialLink(QIODevice* device);
    ~IoDeviceSerialLink() override;

    bool isConnected() const override { return up_; }
    void write(const QByteArray& bytes) override;
    QCoro::Task<void> allSent() override;
    qm::Stream<QByteArray> input() override { return input_.stream(); }
    void finish() override;

    // The device reported a fatal error or closed: the link is down.
    void linkLost(const QString& why);

private:
    void checkSent();
    qint64 pending() const;

    QPointer<QIODevice> device_;
    bool up_ = true;
    qm::StreamController<QByteArray> input_{qm::StreamKind::broadcast};
    std::vector<qm::Pending<void>> waiters_;
};

class ClassicBluetoothSide {
public:
    virtual ~ClassicBluetoothSide() = default;
    virtual QCoro::Task<std::shared_ptr<SerialLink>> connect(const QString& address) = 0;
    virtual QCoro::Task<void> startDiscovery() = 0;
    virtual QCoro::Task<void> stopDiscovery() = 0;
    virtual qm::Stream<ClassicDeviceInfo> found() = 0;
    virtual qm::Stream<bool> scanningStream() = 0;
};

// RFCOMM (serial port profile) and inquiry over Qt Bluetooth.
std::shared_ptr<ClassicBluetoothSide> platformClassicBluetooth();

}  // namespace rj::connector
