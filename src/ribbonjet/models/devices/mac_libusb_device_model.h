#pragma once
// A USB printer found through libusb. Identified by where it sits on the bus.

#include <QString>
#include <cstddef>
#include <optional>

#include "foundation/json.h"

namespace rj::models {

struct MacLibusbDeviceModel {
    QString deviceName;  // the product string, or empty
    QString vid;         // "0x" and at least 4 lower-case hexadecimal digits
    QString pid;
    std::optional<QString> manufacturer;
    std::optional<QString> serialNumber;
    int busNumber = 0;
    int deviceAddress = 0;
    QString hardwareId;  // vid ":" pid
    std::optional<QString> ieee1284DeviceId;

    // "bus:address", e.g. "1:5".
    QString uniqueIdentifier() const;

    bool operator==(const MacLibusbDeviceModel& o) const {
        return busNumber == o.busNumber && deviceAddress == o.deviceAddress;
    }
    std::size_t hash() const;
    qm::Json toJson() const;
    QString toString() const;
};

}  // namespace rj::models
