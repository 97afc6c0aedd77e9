#pragma once
// USB printer class printers: a rescan every 2 seconds while scanning, one open printer, a
// presence test every 2 seconds, received bytes polled every 100 ms, and writes in 64-byte
// pieces on a worker thread so the UI thread never blocks on the device. Each piece gets 5
// seconds; a disconnect cancels a running write and waits for it before the device closes.

#include <QObject>
#include <memory>

#include "foundation/async/clock.h"
#include "foundation/async/pending.h"
#include "ribbonjet/connector/base_connector.h"
#include "ribbonjet/connector/usb/usb_printer_port.h"

namespace rj::connector {

class WinUSBConnector : public BaseConnector {
public:
    static constexpr int kScanPeriodMs = 2000;
    static constexpr int kPresencePeriodMs = 2000;
    static constexpr int kReadPeriodMs = 100;

    static std::shared_ptr<WinUSBConnector> instance();

    explicit WinUSBConnector(std::shared_ptr<UsbPrinterPort> port);
    ~WinUSBConnector() override;
    WinUSBConnector(const WinUSBConnector&) = delete;
    WinUSBConnector& operator=(const WinUSBConnector&) = delete;

    QCoro::Task<bool> connect(models::PrinterDeviceModel device) override;
    QCoro::Task<void> disconnect() override;

    // Every pass reports every matching printer again; each call has its own stream.
    qm::Stream<models::PrinterDeviceModel> startScan() override;
    QCoro::Task<void> stopScan() override;
    qm::Stream<bool> isScanning() override { return scanning_.stream(); }

    // The share written after each 64-byte piece (none for a job of one piece); an error
    // "Printer is not connected" without an open printer, the WinUsbPrinterException of a
    // piece that failed or was not taken within its time-out.
    qm::Stream<double> writeToDevice(QByteArray bytes) override;
    qm::Stream<QByteArray> readFromDeviceStream() override { return read_.stream(); }
    qm::Stream<enums::ConnectionState> connectionStateStream() override { return state_.stream(); }
    enums::ConnectionState connectionStateNow() const;
    enums::ConnectType connectorType() const override { return enums::ConnectType::winUsb; }

private:
    struct Scan;
    void scanPass(const std::shared_ptr<Scan>& scan);
    void checkPresence();
    void pollRead();
    void stopReadLoop();
    QCoro::Task<void> runWrite(std::shared_ptr<UsbPrinterLink> link, QByteArray bytes,
                               qm::StreamController<double> out);

    std::shared_ptr<UsbPrinterPort> port_;
    std::shared_ptr<UsbPrinterLink> connection_;
    std::optional<qm::Pending<void>> writing_;  // completed when the running write has left
    bool isConnected_ = false;
    bool isScanningNow_ = false;
    std::vector<std::shared_ptr<Scan>> scans_;
    qm::Timer presenceTimer_;
    qm::Timer readTimer_;
    std::unique_ptr<QObject> context_;  // progress from the worker lands here
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    qm::StreamController<QByteArray> read_{qm::StreamKind::broadcast};
    qm::StreamController<enums::ConnectionState> state_{qm::StreamKind::broadcast};
    qm::StreamController<bool> scanning_{qm::StreamKind::broadcast};
};

}  // namespace rj::connector
