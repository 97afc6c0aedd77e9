/*
 * Builds one line of text for an enumerated USB printer, with a dash for an empty name; other
 * empty values leave nothing after their label.
 */
#include "ribbonjet/models/devices/win_usb_printer_device.h"

namespace rj::models {

QString WinUSBPrinterDevice::toString() const {
    return QStringLiteral("WinUSBPrinterDevice(name: ") +
           (name.isEmpty() ? QStringLiteral("-") : name) + QStringLiteral(", vid: ") + vid +
           QStringLiteral(", pid: ") + pid + QStringLiteral(", address: ") + address +
           QStringLiteral(", hardwareId: ") + hardwareId + QStringLiteral(", containerId: ") +
           containerId + QStringLiteral(", symbolic: ") + symbolic + QLatin1Char(')');
}

}  // namespace rj::models
