#pragma once
// The second BLE transport, used to reach an access-point printer over Bluetooth while its
// network is set up. Scan lists are reported whole each time (no duplicate filter); writes
// are 512-byte confirmed long writes where the characteristic allows them, else unconfirmed
// pieces of one MTU payload.

#include <memory>
#include <optional>

#include "ribbonjet/connector/base_connector.h"
#include "ribbonjet/connector/ble/ble_central.h"
#include "ribbonjet/connector/history_drain.h"

namespace rj::connector {

class BLEConnector : public BaseConnector {
public:
    static constexpr int kLongWriteChunk = 512;
    static constexpr int kScanStartBoundMs = 5000;
    static constexpr int kScanConfirmMs = 1000;
    static constexpr int kScanRetries = 3;

    static std::shared_ptr<BLEConnector> instance();

    explicit BLEConnector(std::shared_ptr<BleCentral> central);
    BLEConnector(const BLEConnector&) = delete;
    BLEConnector& operator=(const BLEConnector&) = delete;

    QCoro::Task<void> init() override;
    QCoro::Task<bool> connect(models::PrinterDeviceModel device) override;
    // Drops this connector's own link only: other BLE devices of the user stay connected.
    QCoro::Task<void> disconnect() override;

    qm::Stream<models::PrinterDeviceModel> startScan() override;
    QCoro::Task<void> stopScan() override;
    qm::Stream<bool> isScanning() override { return central_->scanningStream(); }

    qm::Stream<double> writeToDevice(QByteArray bytes) override;
    // A fresh stream after each disconnect, so each connection listens to its own.
    qm::Stream<QByteArray> readFromDeviceStream() override;
    qm::Stream<enums::ConnectionState> connectionStateStream() override { return state_.stream(); }
    enums::ConnectType connectorType() const override { return enums::ConnectType::ble; }

private:
    QCoro::Task<void> startScanWithRetry(int retry);
    // Listens to the answer characteristic and turns its notifications on; false when it
    // cannot notify or the device refused.
    QCoro::Task<bool> initNotifyListener();
    void onNotification(const QByteArray& value);
    void initConnectionStateListener();
    QCoro::Task<void> runWrite(QByteArray bytes, qm::StreamController<double> out);

    std::shared_ptr<BleCentral> central_;
    std::optional<QString> device_;
    std::optional<BleCharacteristic> writeCharacteristic_;
    std::optional<BleCharacteristic> notifyCharacteristic_;
    qm::StreamController<models::PrinterDeviceModel> scanResult_{qm::StreamKind::broadcast};
    qm::StreamController<QByteArray> read_{qm::StreamKind::broadcast};
    qm::StreamController<enums::ConnectionState> state_{qm::StreamKind::broadcast};
    qm::StreamSubscription scanSub_;
    qm::StreamSubscription connectionSub_;
    qm::StreamSubscription notifySub_;
    HistoryDrain history_;
};

}  // namespace rj::connector
