#pragma once
// The BLE central the Bluetooth transports drive: adapter state, scanning, one GATT link per
// device, services, MTU, writes and notifications. QtBleCentral serves it over Qt Bluetooth;
// tests script a fake. Devices are named by the identifier the scan reported (the address on
// Linux). Operations that fail throw std::runtime_error with the platform's text.

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <vector>

#include "foundation/async/stream.h"

namespace rj::connector {

// In the order the adapter reports them.
enum class BleAvailability { unknown, resetting, unsupported, unauthorized, poweredOff, poweredOn };

struct BleScanResult {
    QString deviceId;
    QString name;  // empty when the device advertises none
    std::optional<int> rssi;
    QStringList serviceUuids;                        // lower-case 128-bit texts
    std::map<quint16, QByteArray> manufacturerData;  // by company identifier
};

struct BleCharacteristic {
    QString serviceUuid;
    QString uuid;       // full 128-bit text, lower case, with hyphens
    QString shortUuid;  // the 16- or 32-bit form when it has one, else the full text
    bool write = false;
    bool writeWithoutResponse = false;
    bool notify = false;
    bool indicate = false;
};

struct BleService {
    QString uuid;
    std::vector<BleCharacteristic> characteristics;
};

class BleCentral {
public:
    // The default ATT MTU, when a link never negotiated another.
    static constexpr int kDefaultMtu = 23;
    // How long one written piece, or a subscription, may wait for the device's confirmation.
    static constexpr int kConfirmTimeoutMs = 5000;

    virtual ~BleCentral() = default;

    virtual BleAvailability availability() const = 0;
    // Every change of the adapter's state (multi-listener).
    virtual qm::Stream<BleAvailability> availabilityStream() = 0;

    virtual QCoro::Task<void> startScan() = 0;
    virtual QCoro::Task<void> stopScan() = 0;
    virtual bool isScanning() const = 0;
    virtual qm::Stream<bool> scanningStream() = 0;
    // One event per advertisement seen (multi-listener).
    virtual qm::Stream<BleScanResult> scanResults() = 0;

    virtual QCoro::Task<void> connect(const QString& deviceId) = 0;
    virtual QCoro::Task<void> disconnect(const QString& deviceId) = 0;
    virtual bool isConnected(const QString& deviceId) const = 0;
    virtual QStringList connectedDevices() const = 0;
    // True while the link is up; false, then done, when it drops (multi-listener).
    virtual qm::Stream<bool> connectionStream(const QString& deviceId) = 0;

    virtual QCoro::Task<std::vector<BleService>> discoverServices(const QString& deviceId) = 0;
    // The MTU granted for the request; throws when the link gives no answer.
    virtual QCoro::Task<int> requestMtu(const QString& deviceId, int mtu) = 0;
    // The MTU the link uses now (kDefaultMtu before any exchange).
    virtual int currentMtu(const QString& deviceId) const = 0;

    virtual QCoro::Task<void> write(const QString& deviceId, const BleCharacteristic& c,
                                    QByteArray bytes, bool withResponse) = 0;
    // write, ended within limitMs ("write timed out") or as soon as the link drops ("device
    // disconnected"), whether or not the platform reports the failure itself.
    QCoro::Task<void> writeWithin(QString deviceId, BleCharacteristic c, QByteArray bytes,
                                  bool withResponse, int limitMs = kConfirmTimeoutMs);
    // Throws "notifications not supported" for a characteristic that cannot notify; turning
    // them on completes once the device confirmed it, and throws when it refused or did not
    // answer within kConfirmTimeoutMs.
    virtual QCoro::Task<void> setNotify(const QString& deviceId, const BleCharacteristic& c,
                                        bool enabled) = 0;
    // Values the characteristic notifies (multi-listener).
    virtual qm::Stream<QByteArray> notifications(const QString& deviceId,
                                                 const BleCharacteristic& c) = 0;
};

}  // namespace rj::connector
