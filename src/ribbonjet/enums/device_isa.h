#pragma once

#include "ribbonjet/enums/enum_names.h"

namespace rj::enums {

// The printer command languages.
enum class DeviceISA { unknown, TSPL, VTL, TSPLOld, CPCL, IPP, TESSEL, TESSEL_A4, COLORPRINT };

inline constexpr std::array<EnumName<DeviceISA>, 9> kDeviceIsaNames{{
    {DeviceISA::unknown, "unknown"},
    {DeviceISA::TSPL, "TSPL"},
    {DeviceISA::VTL, "VTL"},
    {DeviceISA::TSPLOld, "TSPLOld"},
    {DeviceISA::CPCL, "CPCL"},
    {DeviceISA::IPP, "IPP"},
    {DeviceISA::TESSEL, "TESSEL"},
    {DeviceISA::TESSEL_A4, "TESSEL_A4"},
    {DeviceISA::COLORPRINT, "COLORPRINT"},
}};

namespace DeviceISAExt {
inline QString name(DeviceISA t) {
    return nameOf(kDeviceIsaNames, t);
}
// A name that is not listed reads as unknown.
inline DeviceISA fromName(QStringView name) {
    return valueOf(kDeviceIsaNames, name).value_or(DeviceISA::unknown);
}
}  // namespace DeviceISAExt

}  // namespace rj::enums
