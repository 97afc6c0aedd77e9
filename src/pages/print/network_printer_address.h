#pragma once
// A network printer the user adds by its address and model, for the raw socket transport,
// which finds none by itself. Any model may be reached this way.

#include <QString>
#include <optional>
#include <variant>

#include "ribbonjet/models/printer_device_model.h"

namespace qm::pages {

struct NetworkPrinterAddress {
    static constexpr int kDefaultPort = 9100;
    // The printer record, or the reason the address was refused.
    static std::variant<rj::models::PrinterDeviceModel, QString> parse(
        const QString& host, const QString& port, rj::models::PrinterInfoTemplatePtr model);
};

}  // namespace qm::pages
