// g++ 12 at -O2 reports the error slot of copied stream events as maybe uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "ribbonjet/commands/rj_connectors.h"

#include "ribbonjet/connector/ble/ble_connector.h"
#include "ribbonjet/connector/ble/win_ble_connector.h"
#include "ribbonjet/connector/classic/classic_bluetooth_connector.h"
#include "ribbonjet/connector/ipp_connector.h"
#include "ribbonjet/connector/modules/feasy_or_ivt_connector.h"
#include "ribbonjet/connector/socket_connector.h"
#include "ribbonjet/connector/usb/mac_libusb_connector.h"
#include "ribbonjet/connector/usb/win_usb_connector.h"
#include "ribbonjet/models/rj_logger.h"

namespace rj::commands {

using enums::ConnectionState;

namespace {

// One stream of every source's values; done when all sources are.
template <class T>
qm::Stream<T> merge(const std::vector<qm::Stream<T>>& sources) {
    if (sources.empty()) return connector::closedStream<T>();
    qm::StreamController<T> out;
    auto subs = std::make_shared<std::vector<qm::StreamSubscription>>();
    auto open = std::make_shared<std::size_t>(sources.size());
    for (const qm::Stream<T>& s : sources) {
        subs->push_back(s.listen([out](const T& v) mutable { out.add(v); },
                                 [out](std::exception_ptr e) mutable { out.addError(e); },
                                 [out, open]() mutable {
                                     if (--*open == 0) out.close();
                                 }));
    }
    out.setOnCancel([subs] { subs->clear(); });
    return out.stream();
}

// The latest value of each source combined: `active` while any source's latest is.
template <class T>
qm::Stream<T> combineAny(const std::vector<qm::Stream<T>>& sources, T active, T inactive) {
    qm::StreamController<T> out;
    auto latest = std::make_shared<std::vector<T>>(sources.size(), inactive);
    auto subs = std::make_shared<std::vector<qm::StreamSubscription>>();
    for (std::size_t i = 0; i < sources.size(); ++i) {
        subs->push_back(sources[i].listen(
            [out, latest, i, active, inactive](const T& v) mutable {
                (*latest)[i] = v;
                const bool any = std::find(latest->begin(), latest->end(), active) != latest->end();
                out.add(any ? active : inactive);
            },
            [out](std::exception_ptr e) mutable { out.addError(e); }));
    }
    out.setOnCancel([subs] { subs->clear(); });
    return out.stream();
}

}  // namespace

RjConnectors& RjConnectors::instance() {
    static RjConnectors one;
    return one;
}

RjConnectors::RjConnectors() {
    reset();
    installPlatformConnectors();
}

void RjConnectors::installPlatformConnectors() {
    winBleConnector = connector::WinBleConnector::instance();
    bleConnector = connector::BLEConnector::instance();
    classicBluetoothConnector = connector::ClassicBluetoothConnector::instance();
    winUsbConnector = connector::WinUSBConnector::instance();
    ippConnector = connector::IppConnector::instance();
    // Built with the rest, reached by nothing yet.
    connector::FeasyOrIvtConnector::instance();
    connector::MacLibusbConnector::instance();
}

void RjConnectors::reset() {
    adapterWatch_.cancel();
    bluetoothAvailable = false;
    bleConnector.reset();
    classicBluetoothConnector.reset();
    ippConnector.reset();
    winBleConnector.reset();
    winUsbConnector.reset();
    socketConnector = connector::SocketConnector::instance();
}

std::vector<RjConnectors::ConnectorPtr> RjConnectors::allAvailableConnectors() const {
    std::vector<ConnectorPtr> out;
    if (bluetoothAvailable && winBleConnector) out.push_back(winBleConnector);
    for (const ConnectorPtr& c : {ippConnector, socketConnector, winUsbConnector}) {
        if (c) out.push_back(c);
    }
    return out;
}

std::vector<RjConnectors::ConnectorPtr> RjConnectors::availableBTConnectors() const {
    std::vector<ConnectorPtr> out;
    for (const ConnectorPtr& c : allAvailableConnectors()) {
        if (c->isBluetoothConnector() || c->isBTLikeConnector()) out.push_back(c);
    }
    return out;
}

QCoro::Task<void> RjConnectors::init() {
    bluetoothAvailable =
        winBleConnector && winBleConnector->connectorStateNow() != enums::ConnectorState::disable;
    // Not listed yet, but its adapter listener has to run to see the adapter arrive.
    if (winBleConnector && !bluetoothAvailable) co_await winBleConnector->init();
    for (const ConnectorPtr& c : allAvailableConnectors()) co_await c->init();
    if (winBleConnector) {
        adapterWatch_ =
            winBleConnector->connectorStateStream().listen([this](const enums::ConnectorState& s) {
                const bool available = s != enums::ConnectorState::disable;
                if (available != bluetoothAvailable) {
                    models::RJLogger::i(QStringLiteral("蓝牙适配器可用: ") +
                                        (available ? QStringLiteral("是") : QStringLiteral("否")));
                }
                bluetoothAvailable = available;
            });
    }
}

qm::Stream<models::PrinterDeviceModel> RjConnectors::startScan() {
    std::vector<qm::Stream<models::PrinterDeviceModel>> scans;
    for (const ConnectorPtr& c : allAvailableConnectors()) scans.push_back(c->startScan());
    return merge(scans);
}

QCoro::Task<void> RjConnectors::stopScan() {
    for (const ConnectorPtr& c : allAvailableConnectors()) co_await c->stopScan();
}

qm::Stream<bool> RjConnectors::isBTScanning() {
    const std::vector<ConnectorPtr> bt = availableBTConnectors();
    if (bt.empty()) return connector::valueStream<bool>(false);
    if (bt.size() == 1) return bt.front()->isScanning();
    std::vector<qm::Stream<bool>> flags;
    for (const ConnectorPtr& c : bt) flags.push_back(c->isScanning());
    return combineAny(flags, true, false);
}

qm::Stream<ConnectionState> RjConnectors::btConnectionStateStream() {
    const std::vector<ConnectorPtr> bt = availableBTConnectors();
    if (bt.empty()) return connector::valueStream<ConnectionState>(ConnectionState::disconnected);
    if (bt.size() == 1) return bt.front()->connectionStateStream();
    std::vector<qm::Stream<ConnectionState>> states;
    for (const ConnectorPtr& c : bt) states.push_back(c->connectionStateStream());
    return combineAny(states, ConnectionState::connected, ConnectionState::disconnected);
}

enums::ConnectorState RjConnectors::btConnectorState() const {
    if (bluetoothAvailable && winBleConnector) return winBleConnector->connectorStateNow();
    return enums::ConnectorState::disable;
}

qm::Stream<enums::ConnectorState> RjConnectors::btConnectorStateStream() {
    if (winBleConnector) return winBleConnector->connectorStateStream();
    return connector::valueStream<enums::ConnectorState>(enums::ConnectorState::disable);
}

}  // namespace rj::commands
