#pragma once
// The process-wide transports and which of them this platform uses. The first use builds the
// socket, BLE, classic Bluetooth and USB transports; the IPP transport is installed by its own
// code (and tests install fakes), and a slot left empty is simply not listed.

#include <memory>
#include <vector>

#include "ribbonjet/connector/base_connector.h"

namespace rj::commands {

class RjConnectors {
public:
    using ConnectorPtr = std::shared_ptr<connector::BaseConnector>;

    static RjConnectors& instance();

    bool bluetoothAvailable = false;  // the BLE adapter is not disabled; followed from init on
    ConnectorPtr bleConnector;        // generic BLE, for the network set-up only
    ConnectorPtr classicBluetoothConnector;  // built, not listed
    ConnectorPtr ippConnector;
    ConnectorPtr socketConnector;
    ConnectorPtr winBleConnector;
    ConnectorPtr winUsbConnector;

    // Windows BLE (when available), IPP, socket, Windows USB: those that exist.
    std::vector<ConnectorPtr> allAvailableConnectors() const;
    // The Bluetooth-side ones of that list.
    std::vector<ConnectorPtr> availableBTConnectors() const;

    // Starts the listed transports and follows the BLE adapter: one that appears later (or
    // whose service comes up late) lists the BLE transport from then on, one that goes away
    // takes it out again.
    QCoro::Task<void> init();

    // Every transport's scan, merged; ends when all have ended.
    qm::Stream<models::PrinterDeviceModel> startScan();
    QCoro::Task<void> stopScan();
    // True while any Bluetooth-side transport scans. Both flags follow the listed transports:
    // one that is listed later is heard from then on.
    qm::Stream<bool> isBTScanning();
    // Connected while any Bluetooth-side transport is.
    qm::Stream<enums::ConnectionState> btConnectionStateStream();
    enums::ConnectorState btConnectorState() const;
    // The BLE adapter's states while the program runs (disable while there is none).
    qm::Stream<enums::ConnectorState> btConnectorStateStream();

    // Back to the socket transport alone (tests).
    void reset();
    // Tells the Bluetooth-side flags to read the listed transports again; a caller that fills a
    // slot after init calls it.
    void connectorsChanged();
    // The Bluetooth and USB transports of this platform in their slots.
    void installPlatformConnectors();

private:
    RjConnectors();

    qm::StreamSubscription adapterWatch_;
    // Fired whenever the listed transports may have changed.
    qm::StreamController<bool> listed_{qm::StreamKind::broadcast};
};

}  // namespace rj::commands
