/*
 * Implements the BleCentral interface on Qt's Bluetooth classes, covering adapter state, scanning
 * and GATT traffic, with at most one Link per device id in links_. Availability, scan state and
 * scan results go out through broadcast controllers, while connection and notification streams are
 * asked for by device. A caller connects first, then discovers services, then writes or subscribes
 * with the BleCharacteristic values it found. The operations are coroutines, so their outcome is
 * known only once awaited.
 */
#pragma once
// The BLE central over Qt Bluetooth (BlueZ on Linux).

#include <QObject>
#include <QPointer>
#include <map>
#include <memory>

#include "foundation/async/clock.h"
#include "ribbonjet/connector/ble/ble_central.h"

class QBluetoothDeviceDiscoveryAgent;
class QBluetoothLocalDevice;
class QLowEnergyController;
class QLowEnergyService;
class QBluetoothDeviceInfo;

namespace rj::connector {

// The central the program's transports share.
std::shared_ptr<BleCentral> platformBleCentral();

class QtBleCentral : public BleCentral {
public:
    QtBleCentral();
    // Must be defined where Link is a complete type, because links_ owns Links through unique_ptr
    // and Link is only declared in this header.
    ~QtBleCentral() override;
    QtBleCentral(const QtBleCentral&) = delete;
    QtBleCentral& operator=(const QtBleCentral&) = delete;

    // How often the adapter's presence is checked while someone follows it: BlueZ says
    // nothing when an adapter is plugged in or its service comes up.
    static constexpr int kAdapterPollMs = 3000;

    BleAvailability availability() const override;
    qm::Stream<BleAvailability> availabilityStream() override;

    QCoro::Task<void> startScan() override;
    QCoro::Task<void> stopScan() override;
    bool isScanning() const override;
    qm::Stream<bool> scanningStream() override { return scanning_.stream(); }
    qm::Stream<BleScanResult> scanResults() override { return results_.stream(); }

    QCoro::Task<void> connect(const QString& deviceId) override;
    QCoro::Task<void> disconnect(const QString& deviceId) override;
    bool isConnected(const QString& deviceId) const override;
    QStringList connectedDevices() const override;
    qm::Stream<bool> connectionStream(const QString& deviceId) override;

    QCoro::Task<std::vector<BleService>> discoverServices(const QString& deviceId) override;
    QCoro::Task<int> requestMtu(const QString& deviceId, int mtu) override;
    int currentMtu(const QString& deviceId) const override;

    QCoro::Task<void> write(const QString& deviceId, const BleCharacteristic& c, QByteArray bytes,
                            bool withResponse) override;
    QCoro::Task<void> setNotify(const QString& deviceId, const BleCharacteristic& c,
                                bool enabled) override;
    qm::Stream<QByteArray> notifications(const QString& deviceId,
                                         const BleCharacteristic& c) override;

private:
    struct Link;
    Link* link(const QString& deviceId) const;
    QLowEnergyService* service(const QString& deviceId, const BleCharacteristic& c) const;
    void onDiscovered(const QBluetoothDeviceInfo& info);
    void dropLink(const QString& deviceId);
    void reportAvailability(BleAvailability a);

    std::unique_ptr<QObject> context_;
    // A QPointer turns null when its QObject is destroyed elsewhere, so test it before each use,
    // also after a suspension.
    QPointer<QBluetoothLocalDevice> local_;
    QPointer<QBluetoothDeviceDiscoveryAgent> agent_;
    std::map<QString, std::unique_ptr<Link>> links_;
    qm::StreamController<BleAvailability> availability_{qm::StreamKind::broadcast};
    // Empty is a state of its own, distinct from every BleAvailability value including unknown.
    std::optional<BleAvailability> reported_;
    qm::Timer adapterPoll_;
    // Members are destroyed in reverse order, so the controllers and adapterPoll_ go before links_
    // and context_.
    qm::StreamController<bool> scanning_{qm::StreamKind::broadcast};
    qm::StreamController<BleScanResult> results_{qm::StreamKind::broadcast};
};

}  // namespace rj::connector
