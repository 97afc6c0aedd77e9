/*
 * Copies a USB printer between its scanned form and its record form, and writes the record as
 * JSON. Both conversions fill a struct by position, so the values must follow the order in which
 * the target declares its fields.
 */
#include "ribbonjet/models/devices/win_usb_device_model.h"

namespace rj::models {

WinUsbDeviceModel WinUsbDeviceModel::fromWinUSBPrinterDevice(const WinUSBPrinterDevice& d) {
    // Here pid comes before vid, the reverse of WinUSBPrinterDevice. Both are QString, so a swap
    // would still compile.
    return {d.name, d.pid, d.vid, d.hardwareId, d.containerId, d.address, d.symbolic};
}

WinUSBPrinterDevice WinUsbDeviceModel::toWinUSBPrinterDevice() const {
    return {deviceName, vid, pid, usbAddressNumber, hardwareId, containerId, usbSymbolicName};
}

qm::Json WinUsbDeviceModel::toJson() const {
    qm::Json j = qm::Json::object();
    j["deviceName"] = qm::json::toStd(deviceName);
    j["pid"] = qm::json::toStd(pid);
    j["vid"] = qm::json::toStd(vid);
    j["hardwareId"] = qm::json::toStd(hardwareId);
    j["containerId"] = qm::json::toStd(containerId);
    j["usbAddressNumber"] = qm::json::toStd(usbAddressNumber);
    j["usbSymbolicName"] = qm::json::toStd(usbSymbolicName);
    return j;
}

}  // namespace rj::models
