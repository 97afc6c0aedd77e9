#pragma once
// USB printers reached through libusb: the facade's scan every second matched to templates by
// vendor id, product id and IEEE 1284 device id (each printer once per scan), one open
// printer, writes to its first bulk OUT endpoint with the facade's send status as progress,
// and the facade's receive loop on the printer's bulk IN endpoint.

#include <map>
#include <memory>
#include <set>

#include "ribbonjet/connector/base_connector.h"
#include "ribbonjet/connector/usb/libusb_bulk_util.h"

namespace rj::connector {

class MacLibusbConnector : public BaseConnector {
public:
    // How long connect looks for a device it has not seen yet.
    static constexpr int kFindDeviceMs = 2000;

    static std::shared_ptr<MacLibusbConnector> instance();
    explicit MacLibusbConnector(LibusbBulkUtil& bulk);
    MacLibusbConnector(const MacLibusbConnector&) = delete;
    MacLibusbConnector& operator=(const MacLibusbConnector&) = delete;

    QCoro::Task<void> init() override;
    QCoro::Task<bool> connect(models::PrinterDeviceModel device) override;
    QCoro::Task<void> disconnect() override;

    qm::Stream<models::PrinterDeviceModel> startScan() override;
    QCoro::Task<void> stopScan() override;
    qm::Stream<bool> isScanning() override { return scanning_.stream(); }

    // The share of each send status event; "Printer is not connected", "No connected
    // device", "No bulk OUT endpoint found", "Send failed", or PrinterDisconnectException
    // when the printer left during the write.
    qm::Stream<double> writeToDevice(QByteArray bytes) override;
    qm::Stream<QByteArray> readFromDeviceStream() override { return read_.stream(); }
    qm::Stream<enums::ConnectionState> connectionStateStream() override { return state_.stream(); }
    enums::ConnectType connectorType() const override { return enums::ConnectType::macLibusb; }

    QCoro::Task<bool> startDataListening();
    QCoro::Task<void> stopDataListening();

    static models::MacLibusbDeviceModel fromLibusbDeviceInfo(const LibusbDeviceInfo& d);

private:
    void beginContinuousScan();
    void onScanEvent(const UsbScanEvent& e);
    QCoro::Task<void> startFacadeScan();
    QCoro::Task<std::optional<LibusbDeviceInfo>> findDeviceInfo(models::MacLibusbDeviceModel m);
    QCoro::Task<void> runWrite(QByteArray bytes, qm::StreamController<double> out);

    LibusbBulkUtil& bulk_;
    bool isInitialized_ = false;
    bool isScanningNow_ = false;
    std::optional<qm::StreamController<models::PrinterDeviceModel>> scanResult_;
    qm::StreamSubscription scanEvents_;
    qm::StreamSubscription stateEvents_;
    qm::StreamSubscription dataEvents_;
    std::map<QString, LibusbDeviceInfo> deviceInfos_;  // by "bus:address"
    std::set<QString> reportedDeviceIds_;
    qm::StreamController<QByteArray> read_{qm::StreamKind::broadcast};
    qm::StreamController<enums::ConnectionState> state_{qm::StreamKind::broadcast};
    qm::StreamController<bool> scanning_{qm::StreamKind::broadcast};
};

}  // namespace rj::connector
