#pragma once
// The transport of access-point printers, which print over IPP: it finds them by DNS-SD and
// by its own multicast DNS queries at once, keeps those whose IPP port answers, and holds a "link"
// that is a TCP probe of that port every 2 seconds; the fourth failed probe in a row drops it. No
// job bytes pass here: the IPP connection object posts them to the record's host and port.

#include <memory>
#include <vector>

#include "foundation/async/clock.h"
#include "ribbonjet/connector/base_connector.h"
#include "ribbonjet/ipp/ipp_dns_discover.h"
#include "ribbonjet/ipp/windows_ipp_mdns_discover.h"

namespace rj::connector {

class IppConnector : public BaseConnector, public std::enable_shared_from_this<IppConnector> {
public:
    static constexpr int kProbeTimeoutMs = 2000;
    static constexpr int kOnlineCheckMs = 2000;

    static std::shared_ptr<IppConnector> instance();
    IppConnector();

    QCoro::Task<void> init() override;
    QCoro::Task<bool> connect(models::PrinterDeviceModel device) override;
    QCoro::Task<void> disconnect() override;
    qm::Stream<models::PrinterDeviceModel> startScan() override;
    QCoro::Task<void> stopScan() override;
    qm::Stream<bool> isScanning() override { return scanning_.stream(); }
    // Nothing is written through this transport.
    qm::Stream<double> writeToDevice(QByteArray bytes) override;
    qm::Stream<QByteArray> readFromDeviceStream() override { return read_.stream(); }
    qm::Stream<enums::ConnectionState> connectionStateStream() override { return state_.stream(); }
    enums::ConnectType connectorType() const override { return enums::ConnectType::wifiAp; }
    enums::ConnectorState connectorStateNow() const override { return wifi_; }
    qm::Stream<enums::ConnectorState> connectorStateStream() override {
        return wifiState_.stream();
    }

    // Whether the port accepts a TCP connection within 2 s; nothing is sent.
    static QCoro::Task<bool> isPrinterOnlineByTcp(QString host, int port);
    // The record of a discovered printer, when a template claims its "ty".
    static std::optional<models::PrinterDeviceModel> toPrinterDeviceModel(
        const ipp::IppDnsDevice& device);

    bool isCheckingOnline() const { return isCheckingOnline_; }
    const std::optional<models::PrinterDeviceModel>& connectedPrinter() const {
        return connectedPrinter_;
    }
    // The own multicast discovery: made by the first scan, then kept.
    ipp::WindowsIppMdnsDiscover* mdnsDiscover() const { return mdnsDiscover_.get(); }

private:
    void listenOnline(QString host, int port);
    QCoro::Task<void> onlineTick(QString host, int port);
    QCoro::Task<void> handleScanEvent(ipp::IppDnsDevice device);
    void handleDiscoveredService(const ipp::DiscoveredIppService& service);
    QCoro::Task<void> replay(qm::StreamController<models::PrinterDeviceModel> view);

    int failedProbeCount_ = 0;
    qm::Timer onlineCheckTimer_;
    bool isCheckingOnline_ = false;
    std::optional<models::PrinterDeviceModel> connectedPrinter_;
    std::vector<ipp::IppDnsDevice> discoveredDevices_;
    qm::StreamSubscription dnsSdSubscription_;
    std::unique_ptr<ipp::WindowsIppMdnsDiscover> mdnsDiscover_;
    qm::StreamSubscription mdnsSubscription_;
    bool isScanningNow_ = false;
    enums::ConnectorState wifi_ = enums::ConnectorState::unknown;
    qm::StreamController<models::PrinterDeviceModel> results_{qm::StreamKind::broadcast};
    qm::StreamController<bool> scanning_{qm::StreamKind::broadcast};
    qm::StreamController<enums::ConnectionState> state_{qm::StreamKind::broadcast};
    qm::StreamController<enums::ConnectorState> wifiState_{qm::StreamKind::broadcast};
    qm::StreamController<QByteArray> read_{qm::StreamKind::broadcast};
};

}  // namespace rj::connector
