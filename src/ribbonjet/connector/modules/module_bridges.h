#pragma once
// The program's side of the two BLE module SDKs (family A and family B): scan, connect, send
// one block at a time, receive and disconnect, each a host call answered by a callback.
// Every operation has a time-out, so a native side that never calls back cannot hang a
// connect, a send or a disconnect.

#include <QByteArray>
#include <optional>

#include "foundation/async/clock.h"
#include "foundation/async/pending.h"
#include "foundation/async/stream.h"
#include "ribbonjet/connector/modules/module_channels.h"

namespace rj::connector::modules {

// Family B's connect results, by index.
enum class ConnectState { success, fail, disconnect };

class ModuleBridgeBase {
public:
    static constexpr int kConnectTimeoutMs = 15000;
    static constexpr int kSendTimeoutMs = 10000;
    static constexpr int kDisconnectTimeoutMs = 5000;
    static constexpr int kCallTimeoutMs = 5000;

    virtual ~ModuleBridgeBase() = default;
    qm::Stream<bool> isConnected() { return connected_.stream(); }
    qm::Stream<bool> isScanning() { return scanning_.stream(); }
    qm::Stream<QByteArray> getReceivedDataStream();
    // One block; false when no device is connected, a send is already under way, or the
    // native side refused or did not answer in time.
    QCoro::Task<bool> send(QByteArray data);
    QCoro::Task<void> stopScan();
    bool hasPeripheral() const { return current_.has_value(); }

protected:
    ModuleBridgeBase(MessageChannelHub& hub, const ModuleCodec& codec, QString family,
                     QString hostApi);
    // A host call bounded by kCallTimeoutMs.
    QCoro::Task<ModuleValue> call(QString method, ModuleValue args);
    // Sends without waiting for the reply; a failed call is only logged.
    void post(QString method, ModuleValue args);
    void receiveData(const QByteArray& data);
    void scanResult(const ModuleValue& peripheral);
    void linkDown();

    template <class T>
    static qm::Timer failAfter(qm::Pending<T>& p, int ms, T value) {
        return qm::Timer::singleShot(ms, [p, value]() mutable { qm::znCompleteSafe(p, value); });
    }

    ModuleHostApi host_;
    std::optional<ModuleValue> current_;
    std::optional<qm::Pending<bool>> sendCompleter_;
    std::optional<qm::Pending<void>> disconnectCompleter_;
    std::optional<qm::StreamController<ModuleValue>> scan_;
    qm::StreamController<bool> connected_{qm::StreamKind::broadcast};
    qm::StreamController<bool> scanning_{qm::StreamKind::broadcast};
    qm::StreamController<QByteArray> received_{qm::StreamKind::broadcast};
};

// Family B: the connect result comes as a ConnectState.
class FeasyBle : public ModuleBridgeBase {
public:
    static FeasyBle& instance();
    explicit FeasyBle(MessageChannelHub& hub);

    // Peripherals of the scan; none when the adapter is off (then the scan is stopped).
    QCoro::Task<std::optional<qm::Stream<ModuleValue>>> startScan();
    QCoro::Task<ConnectState> connect(ModuleValue peripheral);
    QCoro::Task<void> disconnect();

private:
    std::optional<qm::Pending<ConnectState>> connectCompleter_;
};

// Family A: after the link, the services are discovered and the main one started.
class IvtBle : public ModuleBridgeBase {
public:
    static inline const QString kDefaultService = QStringLiteral("FF00");

    static IvtBle& instance();
    explicit IvtBle(MessageChannelHub& hub);

    QCoro::Task<std::optional<qm::Stream<ModuleValue>>> startScan();
    QCoro::Task<bool> connect(ModuleValue peripheral, std::optional<QString> mainService);
    QCoro::Task<void> disconnect(std::optional<ModuleValue> tmpPeripheral = std::nullopt);

private:
    QCoro::Task<void> handleConnectSuccess(ModuleValue peripheral);
    QCoro::Task<void> connectFailedAndDisconnect(ModuleValue peripheral);

    std::optional<QString> mainService_;
    std::optional<qm::Pending<bool>> connectCompleter_;
    std::optional<qm::Pending<QStringList>> discoverCompleter_;
    std::optional<qm::Pending<bool>> startServiceCompleter_;
};

}  // namespace rj::connector::modules
