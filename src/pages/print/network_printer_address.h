#pragma once
// A network printer the user adds by its address and model, for the raw socket transport,
// which finds none by itself. Any model may be reached this way; the device record keeps the
// model's template id, so the connection speaks that model's language from the first byte.

#include <QString>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include "ribbonjet/models/printer_device_model.h"

namespace qm::pages {

struct NetworkPrinterAddress {
    static constexpr int kDefaultPort = 9100;
    // The printer record, or the reason the address was refused.
    static std::variant<rj::models::PrinterDeviceModel, QString> parse(
        const QString& host, const QString& port, rj::models::PrinterInfoTemplatePtr model);
    // The printer of a remembered socket record; none when its model is not in the registry.
    static std::optional<rj::models::PrinterDeviceModel> deviceOf(
        const rj::models::SocketDeviceModel& socket);
};

// Where the printer list keeps the printers added by address.
struct NetworkPrinterStore {
    std::function<std::vector<rj::models::SocketDeviceModel>()> load;
    // False when the list could not be kept.
    std::function<bool(const std::vector<rj::models::SocketDeviceModel>&)> save;
    // The settings store's, beside the other printer settings.
    static NetworkPrinterStore program();
};

}  // namespace qm::pages
