#pragma once
// The text rules of the Windows USB printer enumeration, kept apart from the Win32 calls so
// they are the same (and tested) on every platform: ids and address from an interface path,
// generic names, container ids, and one entry per composite device.

#include <QString>
#include <vector>

#include "ribbonjet/models/devices/win_usb_printer_device.h"

namespace rj::connector::WinUsbPaths {

// The 4 characters (fewer at the end) after "<key>_" in the path, case kept; empty when the
// key is not there. The key is looked for case-insensitively.
QString extractKey(const QString& path, const QString& key);
// The text between the second and third "#"; empty with fewer than three.
QString extractUsbAddress(const QString& path);
// Trimmed, lower case: empty, "usb printing support" or its Chinese form.
bool isGenericUsbPrintingName(const QString& name);
// Trimmed, without one pair of surrounding braces.
QString sanitizeContainerId(const QString& raw);
// Entries whose paths differ only in "&MI_nn" parts are one device: the best named one (the
// first among equals) stands for it, in the order the devices first appeared.
std::vector<models::WinUSBPrinterDevice> dedupByBaseSymbolic(
    const std::vector<models::WinUSBPrinterDevice>& entries);

}  // namespace rj::connector::WinUsbPaths
