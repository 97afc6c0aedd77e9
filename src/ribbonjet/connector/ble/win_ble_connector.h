#pragma once
// The desktop's BLE printer transport: scans without filters (each device once per scan),
// opens a GATT link, writes to the template's write characteristic in pieces of one MTU
// payload (each confirmed within 5 seconds) and hands the notify characteristic's values on
// as received bytes. A link whose notify characteristic cannot be subscribed is refused.

#include <QSet>
#include <memory>
#include <optional>

#include "foundation/async/async_mutex.h"
#include "ribbonjet/connector/base_connector.h"
#include "ribbonjet/connector/ble/ble_central.h"
#include "ribbonjet/connector/history_drain.h"

namespace rj::connector {

class WinBleConnector : public BaseConnector {
public:
    static constexpr int kRequestedMtu = 512;
    static constexpr int kAttHeader = 3;

    // The process-wide instance, over the platform's BLE central.
    static std::shared_ptr<WinBleConnector> instance();

    explicit WinBleConnector(std::shared_ptr<BleCentral> central);
    ~WinBleConnector() override;
    WinBleConnector(const WinBleConnector&) = delete;
    WinBleConnector& operator=(const WinBleConnector&) = delete;

    QCoro::Task<void> init() override;
    QCoro::Task<bool> connect(models::PrinterDeviceModel device) override;
    QCoro::Task<void> disconnect() override;

    qm::Stream<models::PrinterDeviceModel> startScan() override;
    QCoro::Task<void> stopScan() override;
    qm::Stream<bool> isScanning() override { return scanning_.stream(); }

    // Pieces of the MTU less the ATT header (20 bytes when no MTU was granted); the share
    // sent after each piece, then 100 once more.
    qm::Stream<double> writeToDevice(QByteArray bytes) override;
    qm::Stream<QByteArray> readFromDeviceStream() override { return read_.stream(); }
    // Every read also pushes the current state to all listeners.
    qm::Stream<enums::ConnectionState> connectionStateStream() override;
    enums::ConnectionState connectionStateNow() const;
    enums::ConnectType connectorType() const override { return enums::ConnectType::ble; }

    enums::ConnectorState connectorStateNow() const override;
    qm::Stream<enums::ConnectorState> connectorStateStream() override;

    static enums::ConnectorState toConnectorState(BleAvailability a);

private:
    QCoro::Task<void> startScanInternal();
    QCoro::Task<void> handleScanResult(BleScanResult r);
    // False when the answer channel cannot be opened (logged).
    QCoro::Task<bool> initNotifyListener();
    void initConnectionStateListener();
    void onNotification(const QByteArray& value);
    QCoro::Task<void> runWrite(QByteArray bytes, qm::StreamController<double> out);

    std::shared_ptr<BleCentral> central_;
    std::optional<QString> device_;
    std::optional<BleCharacteristic> writeCharacteristic_;
    std::optional<BleCharacteristic> notifyCharacteristic_;
    bool notifySupported_ = false;
    qm::StreamController<models::PrinterDeviceModel> scanResult_{qm::StreamKind::broadcast};
    qm::StreamController<QByteArray> read_{qm::StreamKind::broadcast};
    qm::StreamController<enums::ConnectionState> state_{qm::StreamKind::broadcast};
    qm::StreamController<enums::ConnectorState> adapter_{qm::StreamKind::broadcast};
    qm::StreamController<bool> scanning_{qm::StreamKind::broadcast};
    qm::StreamSubscription scanSub_;
    qm::StreamSubscription availabilitySub_;
    qm::StreamSubscription connectionSub_;
    qm::StreamSubscription notifySub_;
    HistoryDrain history_;
    QSet<QString> seenDeviceIds_;
    qm::AsyncMutex scanLock_;
    std::vector<qm::Timer> echoes_;  // pending pushes of the current state
};

}  // namespace rj::connector
