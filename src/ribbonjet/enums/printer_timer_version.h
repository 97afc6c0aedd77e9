#pragma once

#include "ribbonjet/enums/enum_names.h"

namespace rj::enums {

// Kept with a model and written back; nothing acts on it.
enum class PrinterTimerVersion { v1, unknown };

inline constexpr std::array<EnumName<PrinterTimerVersion>, 2> kPrinterTimerVersionNames{{
    {PrinterTimerVersion::v1, "v1"},
    {PrinterTimerVersion::unknown, "unknown"},
}};

namespace PrinterTimerVersionExt {
inline QString name(PrinterTimerVersion t) {
    return nameOf(kPrinterTimerVersionNames, t);
}
// "v1" reads as v1, any other text as unknown.
inline PrinterTimerVersion fromName(QStringView name) {
    return name == QLatin1String("v1") ? PrinterTimerVersion::v1 : PrinterTimerVersion::unknown;
}
}  // namespace PrinterTimerVersionExt

}  // namespace rj::enums
