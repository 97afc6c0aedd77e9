#pragma once
// USB printers reached through libusb: a scan every second matched to templates by vendor
// id, product id and IEEE 1284 device id, one open printer, writes to its first bulk OUT
// endpoint with progress, and a receive loop on its bulk IN endpoint.

#include <map>
#include <memory>

#include "foundation/async/clock.h"
#include "ribbonjet/connector/base_connector.h"
#include "ribbonjet/connector/usb/libusb_bulk_util.h"

namespace rj::connector {

class MacLibusbConnector : public BaseConnector {
public:
    static constexpr int kScanPeriodMs = 1000;

    static std::shared_ptr<MacLibusbConnector> instance();
    explicit MacLibusbConnector(LibusbBulkUtil& bulk) : bulk_(bulk) {}
    MacLibusbConnector(const MacLibusbConnector&) = delete;
    MacLibusbConnector& operator=(const MacLibusbConnector&) = delete;

    QCoro::Task<void> init() override;
    QCoro::Task<bool> connect(models::PrinterDeviceModel device) override;
    QCoro::Task<void> disconnect() override;

    qm::Stream<models::PrinterDeviceModel> startScan() override;
    QCoro::Task<void> stopScan() override;
    qm::Stream<bool> isScanning() override { return scanning_.stream(); }

    qm::Stream<double> writeToDevice(QByteArray bytes) override;
    qm::Stream<QByteArray> readFromDeviceStream() override { return read_.stream(); }
    qm::Stream<enums::ConnectionState> connectionStateStream() override { return state_.stream(); }
    enums::ConnectType connectorType() const override { return enums::ConnectType::macLibusb; }

    static models::MacLibusbDeviceModel toRecord(const LibusbDeviceInfo& d);

private:
    QCoro::Task<bool> ensureInit();
    QCoro::Task<void> scanPass();
    QCoro::Task<void> runWrite(QByteArray bytes, qm::StreamController<double> out);

    LibusbBulkUtil& bulk_;
    bool ready_ = false;
    bool scanningNow_ = false;
    qm::Timer scanTimer_;
    std::map<QString, LibusbDeviceInfo> seen_;  // by "bus:address"
    qm::StreamSubscription readSub_;
    qm::StreamSubscription goneSub_;
    qm::StreamController<models::PrinterDeviceModel> scanOut_{qm::StreamKind::broadcast};
    qm::StreamController<QByteArray> read_{qm::StreamKind::broadcast};
    qm::StreamController<enums::ConnectionState> state_{qm::StreamKind::broadcast};
    qm::StreamController<bool> scanning_{qm::StreamKind::broadcast};
};

}  // namespace rj::connector
