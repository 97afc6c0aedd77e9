// g++ 12 at -O2 reports the error slot of copied stream events as maybe uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "ribbonjet/commands/rj_connectors.h"

#include <algorithm>
#include <functional>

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
    // Needed because the output closes only when a source ends: with no sources it would stay open
    // for good.
    if (sources.empty()) return connector::closedStream<T>();
    qm::StreamController<T> out;
    auto subs = std::make_shared<std::vector<qm::StreamSubscription>>();
    // Set to the full number before listening starts, so a source that ends at once cannot close
    // the output while others are still being added. With three sources it goes 3, 2, 1, 0 and
    // closes on the last. An error is passed on and does not count as an end.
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

// The latest value of each Bluetooth-side transport combined: `active` while any transport's
// latest is. The set of transports is read again whenever it changes, so one that joins later
// (a BLE adapter that appears after start) is heard from then on, and one that leaves counts
// as inactive. With no transport at the start, `inactive` is reported once.
template <class T>
qm::Stream<T> followBT(qm::Stream<bool> setChanged,
                       std::function<std::vector<RjConnectors::ConnectorPtr>()> transports,
                       std::function<qm::Stream<T>(const RjConnectors::ConnectorPtr&)> source,
                       T active, T inactive) {
    // One followed transport with its last value and its subscription, so erasing the entry drops
    // all three together.
    struct Bound {
        RjConnectors::ConnectorPtr connector;
        T latest;
        qm::StreamSubscription sub;
    };
    struct Follow {
        // Held by pointer because each listener keeps the raw address of its entry, which must
        // stay put when the vector grows or shrinks.
        std::vector<std::unique_ptr<Bound>> bound;
        qm::StreamSubscription watch;
    };
    qm::StreamController<T> out;
    auto follow = std::make_shared<Follow>();
    // The cancel callback owns the state and the lambdas hold it weakly. The watch subscription is
    // part of that state and holds bind, so a strong pointer there would make the state keep
    // itself alive.
    std::weak_ptr<Follow> weak = follow;
    // Any latest value other than active counts as inactive, so a T with more than two values is
    // reduced to these two.
    auto combined = [weak, active, inactive] {
        const auto f = weak.lock();
        if (!f) return inactive;
        for (const auto& b : f->bound)
            if (b->latest == active) return active;
        return inactive;
    };
    // Brings the followed entries in line with the current list. It runs once at the start and
    // again on each change signal, and is harmless when nothing changed.
    auto bind = [weak, out, transports, source, combined, inactive]() mutable {
        const auto f = weak.lock();
        if (!f) return;
        const std::vector<RjConnectors::ConnectorPtr> now = transports();
        // Taken before the erase so that the two results can be compared. If the only active
        // transport leaves, this is active and the later result inactive, and one event goes out;
        // if an idle one leaves, none does.
        const T before = combined();
        std::erase_if(f->bound, [&now](const std::unique_ptr<Bound>& b) {
            return std::find(now.begin(), now.end(), b->connector) == now.end();
        });
        // A transport that left with an active link takes it along.
        if (before != combined()) out.add(combined());
        for (const RjConnectors::ConnectorPtr& c : now) {
            const bool known = std::any_of(f->bound.begin(), f->bound.end(),
                                           [&c](const auto& b) { return b->connector == c; });
            // A transport that stays keeps its entry, latest value and subscription; listening
            // again would double its events.
            if (known) continue;
            // Starts as inactive, so adding a transport does not change the combined value until
            // its source reports something.
            auto b = std::make_unique<Bound>(Bound{c, inactive, {}});
            Bound* at = b.get();
            // Stored before listening, so that the first value from the source already finds the
            // entry counted in combined().
            f->bound.push_back(std::move(b));
            at->sub = source(c).listen(
                [out, at, combined](const T& v) mutable {
                    at->latest = v;
                    // Sent for every source value, even when the result is the same: with two
                    // transports active, one going inactive sends active again. Listeners must
                    // accept repeats.
                    out.add(combined());
                },
                [out](std::exception_ptr e) mutable { out.addError(e); });
        }
    };
    bind();
    if (follow->bound.empty()) out.add(inactive);
    follow->watch = setChanged.listen([bind](const bool&) mutable { bind(); });
    // The watch goes first, so no change signal can bind transports again after the entries are
    // cleared.
    out.setOnCancel([follow]() mutable {
        follow->watch.cancel();
        follow->bound.clear();
    });
    return out.stream();
}

}  // namespace

RjConnectors& RjConnectors::instance() {
    static RjConnectors one;
    return one;
}

// The order matters: reset empties the slots that the install step then fills.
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
    connectorsChanged();
}

// The adapter watch is cancelled first, so that a late adapter event cannot set bluetoothAvailable
// again. The socket slot is refilled, not emptied.
void RjConnectors::reset() {
    adapterWatch_.cancel();
    bluetoothAvailable = false;
    bleConnector.reset();
    classicBluetoothConnector.reset();
    ippConnector.reset();
    winBleConnector.reset();
    winUsbConnector.reset();
    socketConnector = connector::SocketConnector::instance();
    connectorsChanged();
}

// The value carries no meaning; followers read the list again when it arrives. Call it after the
// slots or bluetoothAvailable have been changed, not before.
void RjConnectors::connectorsChanged() {
    listed_.add(true);
}

// Built anew on each call, in a fixed order that decides which transport Ribbonjet::connect finds
// first if two share a type. With Bluetooth unavailable and no IPP transport it is socket, then
// USB.
std::vector<RjConnectors::ConnectorPtr> RjConnectors::allAvailableConnectors() const {
    std::vector<ConnectorPtr> out;
    if (bluetoothAvailable && winBleConnector) out.push_back(winBleConnector);
    for (const ConnectorPtr& c : {ippConnector, socketConnector, winUsbConnector}) {
        if (c) out.push_back(c);
    }
    return out;
}

// The socket and USB transports pass this filter too; the access-point type is what it keeps out.
std::vector<RjConnectors::ConnectorPtr> RjConnectors::availableBTConnectors() const {
    std::vector<ConnectorPtr> out;
    for (const ConnectorPtr& c : allAvailableConnectors()) {
        if (c->isBluetoothConnector() || c->isBTLikeConnector()) out.push_back(c);
    }
    return out;
}

QCoro::Task<void> RjConnectors::init() {
    // Read before anything is started, so it may be false for an adapter that is reported only
    // once the transport's own listener runs.
    bluetoothAvailable =
        winBleConnector && winBleConnector->connectorStateNow() != enums::ConnectorState::disable;
    connectorsChanged();
    // Not listed yet, but its adapter listener has to run to see the adapter arrive.
    if (winBleConnector && !bluetoothAvailable) co_await winBleConnector->init();
    // While the flag is false the BLE transport is not in this list, and otherwise the line above
    // skipped it, so it is started once either way. The transports start one after another, and an
    // exception from one ends init before the adapter is watched.
    for (const ConnectorPtr& c : allAvailableConnectors()) co_await c->init();
    if (winBleConnector) {
        adapterWatch_ =
            winBleConnector->connectorStateStream().listen([this](const enums::ConnectorState& s) {
                // Only the disable state takes the transport off the list; an adapter in another
                // state still counts as available.
                const bool available = s != enums::ConnectorState::disable;
                if (available != bluetoothAvailable) {
                    models::RJLogger::i(QStringLiteral("蓝牙适配器可用: ") +
                                        (available ? QStringLiteral("是") : QStringLiteral("否")));
                }
                // Repeats and changes between two available states stop here, so followers are not
                // made to read the list again for nothing.
                if (available == bluetoothAvailable) return;
                // Set before the signal, because followers rebuild their list from this flag.
                bluetoothAvailable = available;
                connectorsChanged();
            });
    }
}

// The list is read once, at the call: a transport listed later does not join a running scan,
// unlike the two followed flags below.
qm::Stream<models::PrinterDeviceModel> RjConnectors::startScan() {
    std::vector<qm::Stream<models::PrinterDeviceModel>> scans;
    for (const ConnectorPtr& c : allAvailableConnectors()) scans.push_back(c->startScan());
    return merge(scans);
}

QCoro::Task<void> RjConnectors::stopScan() {
    // The loop walks its own copy of the list, so an adapter change during an await cannot disturb
    // it.
    for (const ConnectorPtr& c : allAvailableConnectors()) co_await c->stopScan();
}

qm::Stream<bool> RjConnectors::isBTScanning() {
    return followBT<bool>(
        listed_.stream(), [this] { return availableBTConnectors(); },
        [](const ConnectorPtr& c) { return c->isScanning(); }, true, false);
}

// Reports only connected or disconnected; other states of a transport come out as one of these
// two. Ribbonjet drops its current printer on the disconnected one, so it must mean that no
// Bluetooth-side transport is connected.
qm::Stream<ConnectionState> RjConnectors::btConnectionStateStream() {
    return followBT<ConnectionState>(
        listed_.stream(), [this] { return availableBTConnectors(); },
        [](const ConnectorPtr& c) { return c->connectionStateStream(); },
        ConnectionState::connected, ConnectionState::disconnected);
}

// Goes by the flag first, so it agrees with the list: an unlisted BLE transport reads as disable.
enums::ConnectorState RjConnectors::btConnectorState() const {
    if (bluetoothAvailable && winBleConnector) return winBleConnector->connectorStateNow();
    return enums::ConnectorState::disable;
}

qm::Stream<enums::ConnectorState> RjConnectors::btConnectorStateStream() {
    // Does not look at bluetoothAvailable: the stream has to work while the adapter is
    // unavailable, so that its arrival can be seen.
    if (winBleConnector) return winBleConnector->connectorStateStream();
    return connector::valueStream<enums::ConnectorState>(enums::ConnectorState::disable);
}

}  // namespace rj::commands
