#pragma once
// The printer SDK's entry point: start it, scan, connect and disconnect, and follow the
// transports' adapter, connection and scanning states. It keeps at most one current printer
// connection. The printer state holder and the print views reach the SDK through it.

#include <memory>
#include <vector>

#include "ribbonjet/commands/printer_commands.h"
#include "ribbonjet/commands/rj_connectors.h"
#include "ribbonjet/models/rj_logger.h"
#include "ribbonjet/printer_info_template/local_support_printer.h"

namespace rj::commands {

class Ribbonjet {
public:
    // The built-in models the registry loads at init; all of them unless the program says.
    static std::vector<templates::LocalSupportPrinter>& localSupportPrinters();
    static models::RJLogger::Level& logLevel();
    static RjConnectors& rjConnectors() { return RjConnectors::instance(); }
    // The connected printer, or null.
    static std::shared_ptr<PrinterCommands> printerCommands();

    static QCoro::Task<void> init();
    // Disconnects the current printer first; true when the new one is connected.
    static QCoro::Task<bool> connect(models::PrinterDeviceModel device);
    static QCoro::Task<void> disconnect();

    static qm::Stream<models::PrinterDeviceModel> startScan();
    static QCoro::Task<void> stopScan();
    static qm::Stream<bool> isWifiScanning();
    static qm::Stream<bool> isBTScanning();
    static enums::ConnectorState btConnectorState();
    // Both pass every state on and forget the current connection when its link went.
    static qm::Stream<enums::ConnectionState> wifiConnectionStateStream();
    static qm::Stream<enums::ConnectionState> btConnectionStateStream();
    static qm::Stream<enums::ConnectorState> wifiConnectorStateStream();
    static qm::Stream<enums::ConnectorState> btConnectorStateStream();

    // A separate Bluetooth link to an access-point printer whose network is to be set up;
    // the caller owns the connection, which never becomes the current one.
    static QCoro::Task<std::shared_ptr<PrinterCommands>> connectAPPrinterWithBT(
        models::PrinterDeviceModel device);
    static QCoro::Task<void> disconnectAPPrinterWithBT();

    // Forgets the current connection without touching its link (tests).
    static void resetForTesting();
};

}  // namespace rj::commands
