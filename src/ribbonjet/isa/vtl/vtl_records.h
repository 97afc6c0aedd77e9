#pragma once
// What VTL reports decode to.

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

#include "ribbonjet/enums/printer_state.h"

namespace rj::isa {

// The event of a report, by its wire code (the place in this list).
enum class VtlReportEventType { state, heat, paper, cover, lowBattery, batteryLevel };

struct VtlReportEvent {
    VtlReportEventType type = VtlReportEventType::state;
    std::vector<enums::PrinterState> states;
    std::optional<bool> lowBattery;  // not decoded from any report yet
    std::optional<int> batteryLevel;

    bool operator==(const VtlReportEvent&) const = default;
};

struct VtlReportRFID {
    QByteArray data;

    // Empty for the single byte 0; otherwise a character a byte.
    QString oriInfoString() const;
    bool operator==(const VtlReportRFID&) const = default;
};

}  // namespace rj::isa
