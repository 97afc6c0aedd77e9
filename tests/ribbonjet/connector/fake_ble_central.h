#pragma once
// A BLE central the test scripts: which devices answer, their services, the MTU they grant,
// and how writes end. It records every piece written.
// g++ 12 at -O2 reports the error slot of copied stream events as maybe uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <QSet>
#include <functional>
#include <map>
#include <stdexcept>

#include "foundation/async/pending.h"
#include "ribbonjet/connector/ble/ble_central.h"

namespace rj::connector::test {

class FakeBleCentral : public BleCentral {
public:
    struct Piece {
        QByteArray bytes;
        bool withResponse;
    };

    // Script.
    BleAvailability adapter = BleAvailability::poweredOn;
    std::vector<BleService> services;
    std::optional<int> mtuAnswer = 185;  // none: the MTU request fails
    int mtuNow = kDefaultMtu;
    bool connectFails = false;
    bool scanConfirms = true;  // the scanning flag turns true when asked
    // Called before each piece is taken; throw from it to fail that write.
    std::function<void(int pieceIndex)> beforeWrite;
    // Confirmed writes are taken but never confirmed (a device that stopped answering).
    bool holdConfirmedWrites = false;
    // The device refuses to turn notifications on.
    bool subscribeFails = false;

    // Record.
    std::vector<Piece> pieces;
    QStringList disconnects;
    int scanStarts = 0;
    QSet<QString> connected;

    void setAdapter(BleAvailability a) {
        adapter = a;
        availability_.add(a);
    }
    void advertise(const BleScanResult& r) { results_.add(r); }
    void notify(const QString& deviceId, const QString& uuid, const QByteArray& v) {
        auto it = notify_.find(deviceId + uuid);
        if (it != notify_.end()) it->second.add(v);
    }
    // The device drops the link on its own.
    void dropLink(const QString& deviceId) {
        connected.remove(deviceId);
        link(deviceId).add(false);
    }

    BleAvailability availability() const override { return adapter; }
    qm::Stream<BleAvailability> availabilityStream() override { return availability_.stream(); }
    QCoro::Task<void> startScan() override {
        ++scanStarts;
        if (scanConfirms) {
            scanning_ = true;
            scanningFlag_.add(true);
        }
        co_return;
    }
    QCoro::Task<void> stopScan() override {
        scanning_ = false;
        scanningFlag_.add(false);
        co_return;
    }
    bool isScanning() const override { return scanning_; }
    qm::Stream<bool> scanningStream() override { return scanningFlag_.stream(); }
    qm::Stream<BleScanResult> scanResults() override { return results_.stream(); }

    QCoro::Task<void> connect(const QString& deviceId) override {
        if (connectFails) throw std::runtime_error("connect refused");
        connected.insert(deviceId);
        link(deviceId).add(true);
        co_return;
    }
    QCoro::Task<void> disconnect(const QString& deviceId) override {
        disconnects << deviceId;
        if (connected.remove(deviceId)) link(deviceId).add(false);
        co_return;
    }
    bool isConnected(const QString& deviceId) const override {
        return connected.contains(deviceId);
    }
    QStringList connectedDevices() const override { return connected.values(); }
    qm::Stream<bool> connectionStream(const QString& deviceId) override {
        return link(deviceId).stream();
    }
    QCoro::Task<std::vector<BleService>> discoverServices(const QString&) override {
        // A copy: QCoro moves from a non-const lvalue handed to co_return.
        std::vector<BleService> found = services;
        co_return found;
    }
    QCoro::Task<int> requestMtu(const QString&, int) override {
        if (!mtuAnswer) throw std::runtime_error("no answer");
        co_return *mtuAnswer;
    }
    int currentMtu(const QString&) const override { return mtuNow; }
    QCoro::Task<void> write(const QString&, const BleCharacteristic&, QByteArray bytes,
                            bool withResponse) override {
        if (beforeWrite) beforeWrite(int(pieces.size()));
        pieces.push_back({bytes, withResponse});
        if (withResponse && holdConfirmedWrites) {
            const qm::Pending<void> never = held_;
            co_await never;
        }
    }
    QCoro::Task<void> setNotify(const QString&, const BleCharacteristic& c, bool on) override {
        if (!c.notify && !c.indicate) throw std::runtime_error("notifications not supported");
        if (on && subscribeFails) throw std::runtime_error("subscription refused (1)");
        co_return;
    }
    qm::Stream<QByteArray> notifications(const QString& deviceId,
                                         const BleCharacteristic& c) override {
        auto it = notify_.find(deviceId + c.uuid);
        if (it == notify_.end()) {
            it = notify_
                     .emplace(deviceId + c.uuid,
                              qm::StreamController<QByteArray>(qm::StreamKind::broadcast))
                     .first;
        }
        return it->second.stream();
    }

private:
    qm::StreamController<bool>& link(const QString& id) {
        auto it = links_.find(id);
        if (it == links_.end()) {
            it = links_.emplace(id, qm::StreamController<bool>(qm::StreamKind::broadcast)).first;
        }
        return it->second;
    }

    bool scanning_ = false;
    qm::Pending<void> held_;
    qm::StreamController<BleAvailability> availability_{qm::StreamKind::broadcast};
    qm::StreamController<bool> scanningFlag_{qm::StreamKind::broadcast};
    qm::StreamController<BleScanResult> results_{qm::StreamKind::broadcast};
    std::map<QString, qm::StreamController<bool>> links_;
    std::map<QString, qm::StreamController<QByteArray>> notify_;
};

}  // namespace rj::connector::test
