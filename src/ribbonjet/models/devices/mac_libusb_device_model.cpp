/*
 * Gives a libusb printer its identity from its place on the bus and writes its record out. The
 * identifier text, the hash and operator== read the same two numbers, so a change to one must be
 * made to all three. The descriptor texts are output data and take no part in identity.
 */
#include "ribbonjet/models/devices/mac_libusb_device_model.h"

#include <functional>

namespace rj::models {

QString MacLibusbDeviceModel::uniqueIdentifier() const {
    return QString::number(busNumber) + QLatin1Char(':') + QString::number(deviceAddress);
}

std::size_t MacLibusbDeviceModel::hash() const {
    // Limited to the fields operator== compares, so equal devices hash alike. XOR is symmetric:
    // 1:5 and 5:1 share a hash, and operator== still tells them apart.
    return std::hash<int>{}(busNumber) ^ std::hash<int>{}(deviceAddress);
}

qm::Json MacLibusbDeviceModel::toJson() const {
    qm::Json j = qm::Json::object();
    j["deviceName"] = qm::json::toStd(deviceName);
    j["vid"] = qm::json::toStd(vid);
    j["pid"] = qm::json::toStd(pid);
    j["manufacturer"] = qm::json::orNull(manufacturer);
    j["serialNumber"] = qm::json::orNull(serialNumber);
    j["busNumber"] = busNumber;
    j["deviceAddress"] = deviceAddress;
    j["hardwareId"] = qm::json::toStd(hardwareId);
    j["ieee1284DeviceId"] = qm::json::orNull(ieee1284DeviceId);
    return j;
}

QString MacLibusbDeviceModel::toString() const {
    const QString null = QStringLiteral("null");
    return QStringLiteral("MacLibusbDeviceModel{deviceName: ") + deviceName +
           QStringLiteral(", vid: ") + vid + QStringLiteral(", pid: ") + pid +
           QStringLiteral(", manufacturer: ") + manufacturer.value_or(null) +
           QStringLiteral(", serialNumber: ") + serialNumber.value_or(null) +
           QStringLiteral(", busNumber: ") + QString::number(busNumber) +
           QStringLiteral(", deviceAddress: ") + QString::number(deviceAddress) + QLatin1Char('}');
}

}  // namespace rj::models
