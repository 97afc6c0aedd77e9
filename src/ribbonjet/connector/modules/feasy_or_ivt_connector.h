/*
 * Puts two module bridges behind the one BaseConnector interface. Scan bookkeeping is kept twice,
 * in one Family record per bridge, while the current device and the outgoing scan, data and state
 * streams exist once and are shared by both families. A caller therefore subscribes in the same
 * way whichever module the printer carries.
 */
#pragma once
// Printers with a BLE module of either family: found by the BLE central's scan and their
// Bluetooth name, reached through their family's module bridge. Jobs go out in 512-byte
// blocks, each confirmed before the next.

#include <memory>
#include <optional>

#include "ribbonjet/connector/base_connector.h"
#include "ribbonjet/connector/ble/ble_central.h"
#include "ribbonjet/connector/history_drain.h"
#include "ribbonjet/connector/modules/module_bridges.h"

namespace rj::connector {

class FeasyOrIvtConnector : public BaseConnector {
public:
    static constexpr int kPacket = 512;
    static constexpr int kFindTimeoutMs = 5000;
    static inline const QString kCommonService =
        QStringLiteral("49535343-FE7D-4AE5-8FA9-9FAFD205E455");

    static std::shared_ptr<FeasyOrIvtConnector> instance();

    // The bridges are taken by reference and not owned, so both must outlive the connector; the
    // central is kept alive through shared ownership.
    FeasyOrIvtConnector(std::shared_ptr<BleCentral> central, modules::FeasyBle& feasy,
                        modules::IvtBle& ivt);
    // A copy would drive the same two bridges, and each bridge holds a single current peripheral
    // and a single pending send.
    FeasyOrIvtConnector(const FeasyOrIvtConnector&) = delete;
    FeasyOrIvtConnector& operator=(const FeasyOrIvtConnector&) = delete;

    QCoro::Task<void> init() override;
    QCoro::Task<bool> connect(models::PrinterDeviceModel device) override;
    QCoro::Task<void> disconnect() override;

    qm::Stream<models::PrinterDeviceModel> startScan() override;
    QCoro::Task<void> stopScan() override;
    // Reports the central's scan only; the bridges' own isScanning streams are not merged in here.
    qm::Stream<bool> isScanning() override { return central_->scanningStream(); }

    qm::Stream<double> writeToDevice(QByteArray bytes) override;
    qm::Stream<QByteArray> readFromDeviceStream() override;
    qm::Stream<enums::ConnectionState> connectionStateStream() override;
    enums::ConnectType connectorType() const override { return enums::ConnectType::ble; }

    // False covers every other type value, so by itself it does not prove that the record belongs
    // to family A.
    static bool isFeasy(const models::BluetoothDeviceModel& r) {
        return r.bluetoothDevice3rdType() == enums::BluetoothDevice3rdType::feasy;
    }

private:
    // Scan state of one family. The nested optionals in found keep three cases apart: no wait set
    // up, a wait still pending, and a wait that ended without a peripheral.
    struct Family {
        std::vector<modules::ModuleValue> results;
        std::optional<QString> target;
        std::optional<qm::Pending<std::optional<modules::ModuleValue>>> found;
        qm::StreamSubscription scanSub;
        bool listening = false;
    };

    QCoro::Task<void> startFamilyScan(bool feasy);
    void stopFamilyScan(bool feasy);
    void addOrUpdate(Family& f, const modules::ModuleValue& p);
    void onReceived(const QByteArray& data);
    void onLinkState(bool up);
    QCoro::Task<bool> connectFamily(models::BluetoothDeviceModel record);
    QCoro::Task<void> runWrite(QByteArray bytes, qm::StreamController<double> out);

    std::shared_ptr<BleCentral> central_;
    modules::FeasyBle& feasy_;
    modules::IvtBle& ivt_;
    Family feasyFamily_;
    Family ivtFamily_;
    std::optional<models::BluetoothDeviceModel> currentDevice_;
    qm::StreamController<models::PrinterDeviceModel> scanOut_{qm::StreamKind::broadcast};
    qm::StreamController<QByteArray> read_{qm::StreamKind::broadcast};
    qm::StreamController<enums::ConnectionState> state_{qm::StreamKind::broadcast};
    qm::StreamSubscription commonScan_;
    bool listeningCommon_ = false;
    std::vector<qm::StreamSubscription> listeners_;
    HistoryDrain history_;
};

}  // namespace rj::connector
