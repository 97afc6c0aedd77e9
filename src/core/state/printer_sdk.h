#pragma once
// What the printer state holder asks of the printer SDK, in one place so that tests can put
// a scripted SDK in its stead. The program's own is the SDK facade itself.

#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

#include "foundation/async/stream.h"
#include "ribbonjet/commands/printer_commands.h"
#include "ribbonjet/enums/connection_state.h"
#include "ribbonjet/enums/connector_state.h"
#include "ribbonjet/models/printer_device_model.h"
#include "ribbonjet/printer_info_template/local_support_printer.h"

namespace qm::core {

class PrinterSdk {
public:
    virtual ~PrinterSdk() = default;

    // The built-in models the start registers; set before init.
    virtual void setLocalSupportPrinters(std::vector<rj::templates::LocalSupportPrinter> p) = 0;
    virtual QCoro::Task<void> init() = 0;
    // The current printer connection, or null.
    virtual std::shared_ptr<rj::commands::PrinterCommands> printerCommands() const = 0;

    virtual QCoro::Task<bool> connect(rj::models::PrinterDeviceModel device) = 0;
    virtual QCoro::Task<void> disconnect() = 0;
    virtual QCoro::Task<std::shared_ptr<rj::commands::PrinterCommands>> connectAPPrinterWithBT(
        rj::models::PrinterDeviceModel device) = 0;
    virtual QCoro::Task<void> disconnectAPPrinterWithBT() = 0;

    virtual Stream<rj::models::PrinterDeviceModel> startScan() = 0;
    virtual QCoro::Task<void> stopScan() = 0;
    virtual rj::enums::ConnectorState btConnectorState() = 0;

    virtual Stream<rj::enums::ConnectorState> btConnectorStateStream() = 0;
    virtual Stream<rj::enums::ConnectorState> wifiConnectorStateStream() = 0;
    virtual Stream<rj::enums::ConnectionState> btConnectionStateStream() = 0;
    virtual Stream<rj::enums::ConnectionState> wifiConnectionStateStream() = 0;
    virtual Stream<bool> isBTScanning() = 0;
    virtual Stream<bool> isWifiScanning() = 0;

    // The USB transport's own scan of system printers and its scanning flag.
    virtual Stream<rj::models::PrinterDeviceModel> startUsbScan() = 0;
    virtual Stream<bool> isUsbScanning() = 0;
};

// The SDK facade and its process-wide transports.
class RibbonjetSdk : public PrinterSdk {
public:
    void setLocalSupportPrinters(std::vector<rj::templates::LocalSupportPrinter> p) override;
    QCoro::Task<void> init() override;
    std::shared_ptr<rj::commands::PrinterCommands> printerCommands() const override;
    QCoro::Task<bool> connect(rj::models::PrinterDeviceModel device) override;
    QCoro::Task<void> disconnect() override;
    QCoro::Task<std::shared_ptr<rj::commands::PrinterCommands>> connectAPPrinterWithBT(
        rj::models::PrinterDeviceModel device) override;
    QCoro::Task<void> disconnectAPPrinterWithBT() override;
    Stream<rj::models::PrinterDeviceModel> startScan() override;
    QCoro::Task<void> stopScan() override;
    rj::enums::ConnectorState btConnectorState() override;
    Stream<rj::enums::ConnectorState> btConnectorStateStream() override;
    Stream<rj::enums::ConnectorState> wifiConnectorStateStream() override;
    Stream<rj::enums::ConnectionState> btConnectionStateStream() override;
    Stream<rj::enums::ConnectionState> wifiConnectionStateStream() override;
    Stream<bool> isBTScanning() override;
    Stream<bool> isWifiScanning() override;
    Stream<rj::models::PrinterDeviceModel> startUsbScan() override;
    Stream<bool> isUsbScanning() override;
};

}  // namespace qm::core
