#pragma once
// A Windows USB printer as a printer device record carries it.

#include <QString>

#include "foundation/json.h"
#include "ribbonjet/models/devices/win_usb_printer_device.h"

namespace rj::models {

struct WinUsbDeviceModel {
    QString deviceName;
    QString pid;
    QString vid;
    QString hardwareId;
    QString containerId;  // the printer's identity: stable across scans
    QString usbAddressNumber;
    QString usbSymbolicName;

    static WinUsbDeviceModel fromWinUSBPrinterDevice(const WinUSBPrinterDevice& d);
    WinUSBPrinterDevice toWinUSBPrinterDevice() const;

    bool operator==(const WinUsbDeviceModel&) const = default;
    qm::Json toJson() const;
};

}  // namespace rj::models
