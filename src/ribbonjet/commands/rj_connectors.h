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

    bool bluetoothAvailable = false;         // decided once, in init
    ConnectorPtr bleConnector;               // generic BLE, for the network set-up only
    ConnectorPtr classicBluetoothConnector;  // built, not listed
    ConnectorPtr ippConnector;
    ConnectorPtr socketConnector;
    ConnectorPtr winBleConnector;
    ConnectorPtr winUsbConnector;

    // Windows BLE (when available), IPP, socket, Windows USB: those that exist.
    std::vector<ConnectorPtr> allAvailableConnectors() const;
    // The Bluetooth-side ones of that list.
    std::vector<ConnectorPtr> availableBTConnectors() const;

    QCoro::Task<void> init();

    // Every transport's scan, merged; ends when all have ended.
    qm::Stream<models::PrinterDeviceModel> startScan();
    QCoro::Task<void> stopScan();
    // True while any Bluetooth-side transport scans.
    qm::Stream<bool> isBTScanning();
    // Connected while any Bluetooth-side transport is.
    qm::Stream<enums::ConnectionState> btConnectionStateStream();
    enums::ConnectorState btConnectorState() const;
    qm::Stream<enums::ConnectorState> btConnectorStateStream();

    // Back to the socket transport alone (tests).
    void reset();
    // The Bluetooth and USB transports of this platform in their slots.
    void installPlatformConnectors();

private:
    RjConnectors();
};

}  // namespace rj::commands
