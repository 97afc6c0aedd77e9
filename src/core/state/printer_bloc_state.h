#pragma once
// What the views know about printers: adapters, scans, the printers found, the printer being
// connected or disconnected, the connected one and the access-point set-up. Every state the
// holder emits carries a higher version, so each one differs from the one before.

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "ribbonjet/enums/printer_state.h"
#include "ribbonjet/models/printer_device_model.h"

namespace qm::core {

class PrinterSdk;

enum class ApPrinterConfigState { btConnecting, btConnected, searchingTargetApPrinter };
QString apPrinterConfigStateText(ApPrinterConfigState s);

struct DeviceConnectLogicConfig {
    bool autoReScan = false;
    bool autoConnectLastDevice = false;
    bool operator==(const DeviceConnectLogicConfig&) const = default;
};

// The device's name when it has one, else its model's display name, else the model's name.
QString nameOrTemplateName(const rj::models::PrinterDeviceModel& device);

using PrinterList = std::vector<rj::models::PrinterDeviceModel>;

struct PrinterBlocState {
    enum class Kind { initial, normal, toast, needLocalPermission };
    Kind kind = Kind::initial;

    bool isBTOn = false;
    bool isWifiOn = false;
    int version = 0;
    bool isBTPrinterConnected = false;
    bool isWifiPrinterConnected = false;
    std::optional<bool> isBTScanning;  // absent while a scan start is pending
    std::optional<bool> isWifiScanning;
    std::optional<bool> isWaitingForScanStart;
    // The holder's own live lists: a later change shows through an earlier state.
    std::shared_ptr<const PrinterList> scanResults = std::make_shared<PrinterList>();
    std::shared_ptr<const PrinterList> systemScanResults = std::make_shared<PrinterList>();
    std::optional<rj::models::PrinterDeviceModel> connectingPrinter;
    std::optional<rj::models::PrinterDeviceModel> disconnectingPrinter;
    std::vector<rj::enums::PrinterState> printerStates;
    bool showCantScanPrinterTipByUser = false;
    std::optional<rj::models::PrinterDeviceModel> connectedPrinter;
    std::optional<ApPrinterConfigState> apPrinterConfigState;
    QStringList scanSsidResults;
    std::optional<QString> currentSsid;  // never set here
    bool isScanningSsid = false;
    QString message;  // toast states only

    // The getters read the SDK's current connection as it is now, not the fields above.
    std::optional<rj::models::PrinterDeviceModel> connectedPrinterNow() const;
    std::optional<QString> currentSelectOrConnectedPrinterName() const;
    double maxSpeed() const;
    double minSpeed() const;
    int maxDensity() const;
    int minDensity() const;

    bool operator==(const PrinterBlocState&) const = default;

    // Set by the holder so the getters can reach the SDK.
    std::shared_ptr<PrinterSdk> sdk;
};

}  // namespace qm::core
