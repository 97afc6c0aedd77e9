#pragma once
// One USB printer as the Windows enumeration finds it. A value that was not found is the
// empty text, never absent.

#include <QString>

namespace rj::models {

struct WinUSBPrinterDevice {
    QString name;
    QString vid;  // as written in the interface path, normally 4 hexadecimal digits
    QString pid;
    QString address;      // the USB instance part of the interface path
    QString hardwareId;   // of the printer function, e.g. "USBPRINT\KORV_KA210230"
    QString containerId;  // of the physical device, without braces
    QString symbolic;     // the interface path opened for I/O

    bool operator==(const WinUSBPrinterDevice&) const = default;
    QString toString() const;
};

}  // namespace rj::models
