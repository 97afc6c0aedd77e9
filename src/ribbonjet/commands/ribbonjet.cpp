// g++ 12 at -O2 reports the error slot of copied stream events as maybe uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "ribbonjet/commands/ribbonjet.h"

#include "ribbonjet/commands/ipp_printer_commands.h"
#include "ribbonjet/connector/socket_connector.h"
#include "ribbonjet/connector/usb/libusb_logger.h"
#include "ribbonjet/printer_info_template/printer_templates_util.h"

namespace rj::commands {

using enums::ConnectionState;
using enums::ConnectType;
using models::RJLogger;

namespace {

// The one slot for the current printer, null until a connect succeeds. It hands out a reference,
// so code that awaits must copy the pointer first: a link change during the await may empty or
// refill the slot.
std::shared_ptr<PrinterCommands>& current() {
    static std::shared_ptr<PrinterCommands> c;
    return c;
}

bool lists(const std::vector<ConnectType>& types, ConnectType t) {
    return std::find(types.begin(), types.end(), t) != types.end();
}

// Judged by the printer's template, not by the device that was connected. With no current printer
// the answer is false.
bool currentIsAp() {
    return current() &&
           lists(current()->printerTemplate().fields().connectTypes, ConnectType::wifiAp);
}

// Releases the current printer without closing its link, for when the link is already gone. The
// background task is cancelled explicitly because other holders of the shared pointer can keep the
// commands object alive after the reset. Does nothing on an empty slot, so several watchers may
// call it for the same loss.
void dropCurrent() {
    if (current()) current()->cancelBackgroundTask();
    current().reset();
}

// Passes every state on; runs the check on each.
qm::Stream<ConnectionState> watched(const qm::Stream<ConnectionState>& source,
                                    std::function<void(ConnectionState)> check) {
    // The source is listened to here, when the stream is made, so each call to a state stream adds
    // its own watcher.
    qm::StreamController<ConnectionState> out;
    auto sub = std::make_shared<qm::StreamSubscription>(source.listen(
        [out, check](const ConnectionState& s) mutable {
            // The check runs before the state is passed on, so a listener told of a disconnect
            // already finds the current printer cleared.
            check(s);
            out.add(s);
        },
        [out](std::exception_ptr e) mutable { out.addError(e); },
        [out]() mutable { out.close(); }));
    out.setOnCancel([sub] { sub->cancel(); });
    return out.stream();
}

}  // namespace

// Filled with the full set on first use and returned by reference, so a program can cut it down.
// init hands it to the template registry, so changes belong before that call.
std::vector<templates::LocalSupportPrinter>& Ribbonjet::localSupportPrinters() {
    static std::vector<templates::LocalSupportPrinter> printers =
        templates::LocalSupportPrinterExt::all();
    return printers;
}

models::RJLogger::Level& Ribbonjet::logLevel() {
    static models::RJLogger::Level level = models::RJLogger::Level::trace;
    return level;
}

std::shared_ptr<PrinterCommands> Ribbonjet::printerCommands() {
    return current();
}

// The templates are loaded before the transports start, because scans report printers that match a
// template.
QCoro::Task<void> Ribbonjet::init() {
    templates::PrinterTemplatesUtil::init(localSupportPrinters());
    RJLogger::setLevel(logLevel());
    connector::RibbonjetSupport::setLogLevel();
    co_await rjConnectors().init();
}

// Resolves to false when no transport fits or the link is refused. It throws when closing the
// previous printer fails, before the new one is tried, or when a socket printer does not confirm
// its model.
QCoro::Task<bool> Ribbonjet::connect(models::PrinterDeviceModel device) {
    if (current()) co_await disconnect();
    RjConnectors& registry = rjConnectors();
    // A reference into device: it must not be read once device has been moved from, which is why
    // only the access-point branch, which returns right after, moves it.
    const std::vector<ConnectType>& types = device.availableConnectTypes;
    if (types.empty()) co_return false;
    // Only the first listed type selects the transport; the others merely influence which list is
    // searched below.
    if (types.front() == ConnectType::wifiAp) {
        const RjConnectors::ConnectorPtr ipp = registry.ippConnector;
        if (!ipp) co_return false;
        const bool ok = co_await ipp->connect(device);
        if (ok) current() = IppPrinterCommands::create(ipp, std::move(device));
        co_return ok;
    }
    RjConnectors::ConnectorPtr transport;
    // The Bluetooth-side list also holds the socket and USB transports. For the types {socket,
    // ble} this is true, the shorter list is searched, and the socket transport is still found by
    // its front type.
    const bool bluetooth =
        lists(types, ConnectType::ble) || lists(types, ConnectType::classicBluetooth);
    for (const RjConnectors::ConnectorPtr& c :
         bluetooth ? registry.availableBTConnectors() : registry.allAvailableConnectors()) {
        if (c->connectorType() == types.front()) {
            transport = c;
            break;
        }
    }
    // Also the result for a BLE printer while the adapter is unavailable, as the BLE transport is
    // then not listed.
    if (!transport) co_return false;
    const bool ok = co_await transport->connect(device);
    if (!ok) co_return false;
    // device is copied here, not moved, because types still points into it and is read on the next
    // line.
    const std::shared_ptr<PrinterCommands> c = PrinterCommands::create(transport, device, true);
    if (types.front() == ConnectType::socket) {
        // An address says nothing of the language: the printer must answer its model first.
        std::exception_ptr failure;
        // The exception is stored and handled after the block, since co_await is not allowed
        // inside a catch handler. Until the model is confirmed the slot stays empty, so
        // printerCommands() does not offer this printer yet.
        try {
            co_await c->confirmModel(connector::SocketConnector::kConnectTimeoutMs);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            c->cancelBackgroundTask();
            // An error while closing is swallowed so that the caller gets the original
            // confirmation failure.
            try {
                co_await transport->disconnect();
            } catch (...) {
            }
            std::rethrow_exception(failure);
        }
    }
    current() = c;
    co_return true;
}

QCoro::Task<void> Ribbonjet::disconnect() {
    // The copy keeps the commands alive across the await and remembers which connection is being
    // closed.
    const std::shared_ptr<PrinterCommands> c = current();
    if (!c) co_return;
    c->cancelBackgroundTask();
    std::exception_ptr failure;
    // A failed close is rethrown only at the end, so the slot is cleared and the background task
    // stopped either way.
    try {
        co_await c->printerConnector()->disconnect();
    } catch (...) {
        failure = std::current_exception();
    }
    // During the await a state watcher may have emptied the slot or another connect filled it;
    // only the connection closed here may be cleared.
    if (current() == c) current().reset();
    if (failure) std::rethrow_exception(failure);
}

qm::Stream<models::PrinterDeviceModel> Ribbonjet::startScan() {
    return rjConnectors().startScan();
}

QCoro::Task<void> Ribbonjet::stopScan() {
    co_await rjConnectors().stopScan();
}

// Without an IPP transport the stream gives a single false and ends.
qm::Stream<bool> Ribbonjet::isWifiScanning() {
    const RjConnectors::ConnectorPtr ipp = rjConnectors().ippConnector;
    return ipp ? ipp->isScanning() : connector::valueStream<bool>(false);
}

qm::Stream<bool> Ribbonjet::isBTScanning() {
    return rjConnectors().isBTScanning();
}

enums::ConnectorState Ribbonjet::btConnectorState() {
    return rjConnectors().btConnectorState();
}

qm::Stream<ConnectionState> Ribbonjet::wifiConnectionStateStream() {
    const RjConnectors::ConnectorPtr ipp = rjConnectors().ippConnector;
    const qm::Stream<ConnectionState> source =
        ipp ? ipp->connectionStateStream()
            : connector::valueStream<ConnectionState>(ConnectionState::disconnected);
    // The IPP link only concerns a current printer of the access-point kind; losing it must not
    // drop one connected over Bluetooth, socket or USB.
    return watched(source, [](ConnectionState s) {
        if (s == ConnectionState::disconnected && currentIsAp()) dropCurrent();
    });
}

qm::Stream<ConnectionState> Ribbonjet::btConnectionStateStream() {
    // The mirror case: the combined state of the Bluetooth-side transports leaves an access-point
    // printer alone. With no current printer the test also passes, and dropCurrent then does
    // nothing.
    return watched(rjConnectors().btConnectionStateStream(), [](ConnectionState s) {
        if (s == ConnectionState::disconnected && !currentIsAp()) dropCurrent();
    });
}

qm::Stream<enums::ConnectorState> Ribbonjet::wifiConnectorStateStream() {
    const RjConnectors::ConnectorPtr ipp = rjConnectors().ippConnector;
    return ipp ? ipp->connectorStateStream()
               : connector::valueStream<enums::ConnectorState>(enums::ConnectorState::disable);
}

qm::Stream<enums::ConnectorState> Ribbonjet::btConnectorStateStream() {
    return rjConnectors().btConnectorStateStream();
}

QCoro::Task<std::shared_ptr<PrinterCommands>> Ribbonjet::connectAPPrinterWithBT(
    models::PrinterDeviceModel device) {
    // Checked before device is moved below, since this refers into it. Either Bluetooth type
    // anywhere in the list is enough, unlike connect, which goes by the first one.
    const std::vector<ConnectType>& types = device.availableConnectTypes;
    if (!lists(types, ConnectType::ble) && !lists(types, ConnectType::classicBluetooth)) {
        co_return std::shared_ptr<PrinterCommands>();
    }
    const RjConnectors::ConnectorPtr ble = rjConnectors().bleConnector;
    std::shared_ptr<PrinterCommands> out;
    // Uses the generic BLE transport, which is not in the listed set, and leaves the current
    // printer as it is. A refused link and a standard exception both end as null, the latter with
    // a log line.
    try {
        if (ble && co_await ble->connect(device)) {
            out = PrinterCommands::create(ble, std::move(device), false);
        }
    } catch (const std::exception& e) {
        RJLogger::e(QStringLiteral("连接配网打印机失败: ") + QString::fromStdString(e.what()));
        out.reset();
    }
    co_return out;
}

// Closes the link of the generic BLE transport only; the current printer's slot is not touched.
QCoro::Task<void> Ribbonjet::disconnectAPPrinterWithBT() {
    const RjConnectors::ConnectorPtr ble = rjConnectors().bleConnector;
    if (ble) co_await ble->disconnect();
}

void Ribbonjet::resetForTesting() {
    current().reset();
}

}  // namespace rj::commands
