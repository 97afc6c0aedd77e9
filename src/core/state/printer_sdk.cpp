#include "core/state/printer_sdk.h"

#include "ribbonjet/commands/ribbonjet.h"

namespace qm::core {

using rj::commands::Ribbonjet;

void RibbonjetSdk::setLocalSupportPrinters(std::vector<rj::templates::LocalSupportPrinter> p) {
    // Assigns through the reference the SDK returns, so the whole earlier list is replaced, not
    // added to.
    Ribbonjet::localSupportPrinters() = std::move(p);
}

QCoro::Task<void> RibbonjetSdk::init() {
    co_await Ribbonjet::init();
}

std::shared_ptr<rj::commands::PrinterCommands> RibbonjetSdk::printerCommands() const {
    return Ribbonjet::printerCommands();
}

QCoro::Task<bool> RibbonjetSdk::connect(rj::models::PrinterDeviceModel device) {
    // The device was taken by value and lives in this coroutine's frame, so the caller's object
    // need not outlast the wait.
    co_return co_await Ribbonjet::connect(std::move(device));
}

QCoro::Task<void> RibbonjetSdk::disconnect() {
    co_await Ribbonjet::disconnect();
}

QCoro::Task<std::shared_ptr<rj::commands::PrinterCommands>> RibbonjetSdk::connectAPPrinterWithBT(
    rj::models::PrinterDeviceModel device) {
    co_return co_await Ribbonjet::connectAPPrinterWithBT(std::move(device));
}

QCoro::Task<void> RibbonjetSdk::disconnectAPPrinterWithBT() {
    co_await Ribbonjet::disconnectAPPrinterWithBT();
}

Stream<rj::models::PrinterDeviceModel> RibbonjetSdk::startScan() {
    return Ribbonjet::startScan();
}

QCoro::Task<void> RibbonjetSdk::stopScan() {
    co_await Ribbonjet::stopScan();
}

rj::enums::ConnectorState RibbonjetSdk::btConnectorState() {
    return Ribbonjet::btConnectorState();
}

Stream<rj::enums::ConnectorState> RibbonjetSdk::btConnectorStateStream() {
    return Ribbonjet::btConnectorStateStream();
}

Stream<rj::enums::ConnectorState> RibbonjetSdk::wifiConnectorStateStream() {
    return Ribbonjet::wifiConnectorStateStream();
}

Stream<rj::enums::ConnectionState> RibbonjetSdk::btConnectionStateStream() {
    return Ribbonjet::btConnectionStateStream();
}

Stream<rj::enums::ConnectionState> RibbonjetSdk::wifiConnectionStateStream() {
    return Ribbonjet::wifiConnectionStateStream();
}

Stream<bool> RibbonjetSdk::isBTScanning() {
    return Ribbonjet::isBTScanning();
}

Stream<bool> RibbonjetSdk::isWifiScanning() {
    return Ribbonjet::isWifiScanning();
}

Stream<rj::models::PrinterDeviceModel> RibbonjetSdk::startUsbScan() {
    // Looked up at each call, so a connector that appears later is picked up by the next scan.
    const auto usb = Ribbonjet::rjConnectors().winUsbConnector;
    return usb ? usb->startScan() : rj::connector::closedStream<rj::models::PrinterDeviceModel>();
}

Stream<bool> RibbonjetSdk::isUsbScanning() {
    const auto usb = Ribbonjet::rjConnectors().winUsbConnector;
    // Without a connector the flag is reported as false, so a listener needs no case of its own
    // for a missing USB transport.
    return usb ? usb->isScanning() : rj::connector::valueStream<bool>(false);
}

}  // namespace qm::core
