#pragma once
// Printers on classic Bluetooth's serial port profile: inquiry, one RFCOMM link, a job
// queued whole and reported done once the link has sent it.

#include <memory>

#include "ribbonjet/connector/base_connector.h"
#include "ribbonjet/connector/classic/serial_link.h"
#include "ribbonjet/connector/history_drain.h"

namespace rj::connector {

class ClassicBluetoothConnector : public BaseConnector {
public:
    static std::shared_ptr<ClassicBluetoothConnector> instance();

    explicit ClassicBluetoothConnector(std::shared_ptr<ClassicBluetoothSide> side);
    ClassicBluetoothConnector(const ClassicBluetoothConnector&) = delete;
    ClassicBluetoothConnector& operator=(const ClassicBluetoothConnector&) = delete;

    QCoro::Task<bool> connect(models::PrinterDeviceModel device) override;
    QCoro::Task<void> disconnect() override;

    // A new stream per scan.
    qm::Stream<models::PrinterDeviceModel> startScan() override;
    QCoro::Task<void> stopScan() override;
    qm::Stream<bool> isScanning() override { return side_->scanningStream(); }

    // 0, then 100 once the link sent everything; a write before any connect, or after the
    // link went, is the disconnect error.
    qm::Stream<double> writeToDevice(QByteArray bytes) override;
    qm::Stream<QByteArray> readFromDeviceStream() override;
    qm::Stream<enums::ConnectionState> connectionStateStream() override;
    enums::ConnectType connectorType() const override {
        return enums::ConnectType::classicBluetooth;
    }

private:
    void sendConnectionState(enums::ConnectionState s);
    void onReceived(const QByteArray& b);
    QCoro::Task<void> runWrite(QByteArray bytes, qm::StreamController<double> out);

    std::shared_ptr<ClassicBluetoothSide> side_;
    std::shared_ptr<SerialLink> currentConnection_;
    qm::StreamController<enums::ConnectionState> state_{qm::StreamKind::broadcast};
    qm::StreamController<QByteArray> read_{qm::StreamKind::broadcast};
    qm::StreamSubscription scanSub_;
    qm::StreamSubscription readSub_;
    HistoryDrain history_;
};

}  // namespace rj::connector
