// g++ 12 at -O2 reports the error slot of copied stream events as maybe uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "ribbonjet/connector/ipp_connector.h"

#include <QTcpSocket>

#include "foundation/async/pending.h"
#include "foundation/platform/connectivity.h"
#include "ribbonjet/printer_info_template/printer_templates_util.h"

namespace rj::connector {

using enums::ConnectionState;

// The connector must live in a shared_ptr, because its methods call shared_from_this().
std::shared_ptr<IppConnector> IppConnector::instance() {
    static const std::shared_ptr<IppConnector> one = std::make_shared<IppConnector>();
    return one;
}

IppConnector::IppConnector() = default;

QCoro::Task<void> IppConnector::init() {
    // Keeps the connector alive while the coroutine is suspended.
    const auto self = shared_from_this();
    // Ethernet alone counts as off: the state tells whether the computer is on Wi-Fi.
    const QList<qm::ConnectivityKind> kinds =
        co_await qm::ConnectivityService::instance().checkConnectivity();
    wifi_ = kinds.contains(qm::ConnectivityKind::wifi) ? enums::ConnectorState::on
                                                       : enums::ConnectorState::off;
    wifiState_.add(wifi_);
}

// Three events compete for the answer: a connection gives true, while a socket error or the
// timeout gives false.
QCoro::Task<bool> IppConnector::isPrinterOnlineByTcp(QString host, int port) {
    // Deleted later: the probe may end inside one of the socket's own signals.
    auto* socket = new QTcpSocket();
    qm::Pending<bool> online;
    QObject::connect(socket, &QTcpSocket::connected, socket,
                     [online]() mutable { online.complete(true); });
    QObject::connect(socket, &QTcpSocket::errorOccurred, socket,
                     [online, host, port, s = socket](QAbstractSocket::SocketError) mutable {
                         qDebug("TCP 探测设备失败 %s:%d: %s", qPrintable(host), port,
                                qPrintable(s->errorString()));
                         online.complete(false);
                     });
    // Without this limit a host that silently drops packets would hold the probe until the
    // system's own connect timeout.
    qm::Timer timeout =
        qm::Timer::singleShot(kProbeTimeoutMs, [online]() mutable { online.complete(false); });
    socket->connectToHost(host, quint16(port));
    const bool ok = co_await online;
    // The signals are cut before abort(), so closing the socket cannot run the handlers above
    // again.
    socket->disconnect();
    socket->abort();
    socket->deleteLater();
    co_return ok;
}

// Gives an empty result when no template fits. The record kept in ippDeviceModel supplies the host
// and port that connect() probes later.
std::optional<models::PrinterDeviceModel> IppConnector::toPrinterDeviceModel(
    const ipp::IppDnsDevice& device) {
    const models::IppDeviceModel record{device.name, device.address, device.port, device.uuid,
                                        device.ty};
    auto t = templates::PrinterTemplatesUtil::getPrinterInfoTemplateByIpp(record);
    if (!t) return std::nullopt;
    models::PrinterDeviceModel out(t, {enums::ConnectType::wifiAp});
    out.ippDeviceModel = record;
    return out;
}

// No connection stays open: one successful probe counts as connected, and the periodic check then
// watches the port. Host and port are copied out before the device is moved into
// connectedPrinter_.
QCoro::Task<bool> IppConnector::connect(models::PrinterDeviceModel device) {
    const auto self = shared_from_this();
    if (!device.ippDeviceModel) co_return false;
    const QString host = device.ippDeviceModel->host;
    const int port = device.ippDeviceModel->port;
    if (!co_await isPrinterOnlineByTcp(host, port)) co_return false;
    // Has to be set before the timer starts, because onlineTick() does nothing while it is empty.
    connectedPrinter_ = std::move(device);
    state_.add(ConnectionState::connected);
    listenOnline(host, port);
    co_return true;
}

void IppConnector::listenOnline(QString host, int port) {
    failedProbeCount_ = 0;
    // The timer belongs to the connector, so a strong pointer in its callback would keep the
    // connector alive through itself.
    std::weak_ptr<IppConnector> weak = shared_from_this();
    onlineCheckTimer_ = qm::Timer::periodic(kOnlineCheckMs, [weak, host, port] {
        if (auto self = weak.lock()) self->onlineTick(host, port);
    });
}

QCoro::Task<void> IppConnector::onlineTick(QString host, int port) {
    const auto self = shared_from_this();
    // The period and the probe timeout are both 2000 ms, so a tick can come while the last probe
    // is still open. Such a tick is skipped.
    if (isCheckingOnline_ || !connectedPrinter_) co_return;
    isCheckingOnline_ = true;
    const bool online = co_await isPrinterOnlineByTcp(host, port);
    isCheckingOnline_ = false;
    // disconnect() may have run during the probe; its result then no longer matters.
    if (!connectedPrinter_) co_return;
    if (online) {
        failedProbeCount_ = 0;
        co_return;
    }
    qDebug("TCP 探测失败 %d: %s:%d", failedProbeCount_, qPrintable(host), port);
    // Failures one to three raise the count to 1, 2 and 3 and keep the link; the fourth makes it 4
    // and disconnects. A successful probe in between sets the count back to 0.
    if (++failedProbeCount_ > 3) co_await disconnect();
}

// There is no socket to close here, since each probe closes its own. Stopping the timer and
// emptying connectedPrinter_ ends the link, and a probe still running sees the empty value and
// gives up.
QCoro::Task<void> IppConnector::disconnect() {
    onlineCheckTimer_.cancel();
    isCheckingOnline_ = false;
    connectedPrinter_.reset();
    state_.add(ConnectionState::disconnected);
    co_return;
}

// Runs both discoveries side by side, and each feeds handleScanEvent(). The list of accepted
// printers is emptied first, so printers known from the last scan are probed and reported again.
qm::Stream<models::PrinterDeviceModel> IppConnector::startScan() {
    isScanningNow_ = true;
    scanning_.add(true);
    discoveredDevices_.clear();
    ipp::IppDnsDiscover& discover = ipp::IppDnsDiscover::instance();
    // The old subscription goes before the new one is made, so a scan started twice does not
    // handle each event twice.
    dnsSdSubscription_.cancel();
    std::weak_ptr<IppConnector> weak = shared_from_this();
    dnsSdSubscription_ = discover.eventStream().listen([weak](const ipp::IppDnsDevice& d) {
        if (auto self = weak.lock()) self->handleScanEvent(d);
    });
    discover.startDiscovery();
    if (!mdnsDiscover_) mdnsDiscover_ = std::make_unique<ipp::WindowsIppMdnsDiscover>();
    mdnsSubscription_.cancel();
    mdnsSubscription_ =
        mdnsDiscover_->eventStream().listen([weak](const ipp::DiscoveredIppService& s) {
            if (auto self = weak.lock()) self->handleDiscoveredService(s);
        });
    mdnsDiscover_->startDiscovery();
    // A view that replays the printers accepted so far to its first listener.
    qm::StreamController<models::PrinterDeviceModel> view(qm::StreamKind::broadcast);
    // These two are shared by the listen and cancel callbacks, which run after this method has
    // returned.
    auto source = std::make_shared<qm::StreamSubscription>();
    auto listening = std::make_shared<bool>(false);
    // The live results are subscribed before replay() copies the known printers, so one accepted
    // while the replay is still probing is not lost between the two.
    view.setOnListen([weak, view, source, listening]() mutable {
        auto self = weak.lock();
        if (!self || *listening) return;
        *listening = true;
        *source = self->results_.stream().listen(
            [view](const models::PrinterDeviceModel& m) mutable { view.add(m); });
        self->replay(view);
    });
    // Clearing the flag lets a later listener subscribe again and get its own replay.
    view.setOnCancel([source, listening] {
        *listening = false;
        source->cancel();
    });
    return view.stream();
}

QCoro::Task<void> IppConnector::replay(qm::StreamController<models::PrinterDeviceModel> view) {
    const auto self = shared_from_this();
    // Works on a copy, because a new scan or a new printer can change discoveredDevices_ during
    // the waits below.
    const std::vector<ipp::IppDnsDevice> known = discoveredDevices_;
    for (const ipp::IppDnsDevice& d : known) {
        const auto record = toPrinterDeviceModel(d);
        if (!record) continue;
        // Printers are probed again, one after the other, and only those still answering are
        // shown. Two that time out at 2 s each delay the third by about 4 s.
        if (co_await isPrinterOnlineByTcp(d.address, d.port)) view.add(*record);
    }
}

// Brings a multicast DNS result into the DNS-SD form, so both sources share one path for
// duplicates, templates and probing. The constructor takes ty before uuid.
void IppConnector::handleDiscoveredService(const ipp::DiscoveredIppService& service) {
    handleScanEvent(
        ipp::IppDnsDevice(service.name, service.host, service.port, service.ty, service.uuid));
}

// Lets a device through in three steps: not yet known, claimed by a template, and answering on its
// port.
QCoro::Task<void> IppConnector::handleScanEvent(ipp::IppDnsDevice device) {
    const auto self = shared_from_this();
    for (const auto& d : discoveredDevices_) {
        // Both values must match for a duplicate, so the same uuid at a new address is handled as
        // a new device.
        if (d.uuid == device.uuid && d.address == device.address) co_return;
    }
    // The template is looked up before the probe, so no connection is made to printers that would
    // be rejected anyway.
    const auto record = toPrinterDeviceModel(device);
    if (!record) co_return;
    if (!co_await isPrinterOnlineByTcp(device.address, device.port)) co_return;
    discoveredDevices_.push_back(device);
    // A probe may finish after stopScan(). The printer is then remembered for a replay but not
    // announced.
    if (isScanningNow_) results_.add(*record);
}

QCoro::Task<void> IppConnector::stopScan() {
    // Cleared first, so probes still under way add nothing to the results.
    isScanningNow_ = false;
    scanning_.add(false);
    const auto self = shared_from_this();
    dnsSdSubscription_.cancel();
    mdnsSubscription_.cancel();
    // The DNS-SD browse runs on; the next scan restarts it.
    if (mdnsDiscover_) co_await mdnsDiscover_->stopDiscovery();
}

// The bytes are ignored, and the caller gets the refusal as a stream error and not as an
// exception.
qm::Stream<double> IppConnector::writeToDevice(QByteArray) {
    return errorStream<double>(std::make_exception_ptr(
        std::logic_error("access-point printers are written to over IPP, not this transport")));
}

}  // namespace rj::connector
