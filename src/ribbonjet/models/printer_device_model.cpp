/*
 * Reduces a printer that may be reachable over several links to one identity, address and name.
 * source() picks one transport from availableConnectTypes, and the three lookups switch on it and
 * read that transport's record. The link list and the records are public and set separately, so
 * each lookup also handles a chosen transport whose record is missing. Equality and hash rest on
 * deviceAddress and so follow the same choice. The constructor and the setter share one null
 * check, which lets the other methods use template_ without testing it.
 */
#include "ribbonjet/models/printer_device_model.h"

#include <QHash>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace rj::models {

using enums::ConnectType;

PrinterDeviceModel::PrinterDeviceModel(PrinterInfoTemplatePtr printerInfoTemplate,
                                       std::vector<ConnectType> types)
    : availableConnectTypes(std::move(types)) {
    // Goes through the setter so that a null template is refused here too.
    setPrinterInfoTemplate(std::move(printerInfoTemplate));
}

void PrinterDeviceModel::setPrinterInfoTemplate(PrinterInfoTemplatePtr t) {
    // Checked before the assignment, so a refused call leaves the current template in place.
    if (!t) throw std::invalid_argument("a printer device record needs a printer template");
    template_ = std::move(t);
}

// The order of the tests is the priority, so a list of socket then ble gives bluetooth. Both
// Bluetooth kinds share one source because their records sit in the same vector. An empty list
// gives none.
PrinterDeviceModel::Source PrinterDeviceModel::source() const {
    const auto has = [this](ConnectType t) {
        return std::find(availableConnectTypes.begin(), availableConnectTypes.end(), t) !=
               availableConnectTypes.end();
    };
    if (has(ConnectType::classicBluetooth) || has(ConnectType::ble)) return Source::bluetooth;
    if (has(ConnectType::wifiAp)) return Source::wifiAp;
    if (has(ConnectType::winUsb)) return Source::winUsb;
    if (has(ConnectType::macLibusb)) return Source::macLibusb;
    if (has(ConnectType::socket)) return Source::socket;
    return Source::none;
}

// Parts from deviceAddress for the access point alone: the UUID does not depend on host and port,
// so the id holds when the printer gets another IP address.
QString PrinterDeviceModel::deviceUniqueId() const {
    switch (source()) {
        case Source::bluetooth:
            return bluetoothDeviceModels.empty() ? QString()
                                                 : bluetoothDeviceModels.front().address;
        case Source::wifiAp:
            return ippDeviceModel ? ippDeviceModel->uuid : QString();
        case Source::winUsb:
        case Source::macLibusb:
        case Source::socket:
        case Source::none:
            return deviceAddress();
    }
    return {};
}

QString PrinterDeviceModel::deviceAddress() const {
    switch (source()) {
        case Source::bluetooth:
            return bluetoothDeviceModels.empty() ? QString()
                                                 : bluetoothDeviceModels.front().address;
        case Source::wifiAp:
            // With no record this is "null:null", not an empty text, so such a printer does not
            // compare equal to one whose address is empty.
            if (!ippDeviceModel) return QStringLiteral("null:null");
            return ippDeviceModel->host + QLatin1Char(':') + QString::number(ippDeviceModel->port);
        case Source::winUsb:
            return winUsbDeviceModel ? winUsbDeviceModel->containerId : QString();
        case Source::macLibusb:
            return macLibusbDeviceModel ? macLibusbDeviceModel->uniqueIdentifier() : QString();
        case Source::socket:
            return socketDeviceModel ? socketDeviceModel->address() : QString();
        case Source::none:
            return {};
    }
    return {};
}

std::optional<QString> PrinterDeviceModel::deviceName() const {
    switch (source()) {
        case Source::bluetooth:
            if (bluetoothDeviceModels.empty()) return std::nullopt;
            // The name is itself optional, so the result can be absent even when a Bluetooth
            // record exists.
            return bluetoothDeviceModels.front().name;
        case Source::wifiAp:
            if (!ippDeviceModel) return std::nullopt;
            return ippDeviceModel->name;
        case Source::winUsb:
            if (!winUsbDeviceModel) return std::nullopt;
            return winUsbDeviceModel->deviceName;
        case Source::macLibusb:
            if (!macLibusbDeviceModel) return std::nullopt;
            return macLibusbDeviceModel->deviceName;
        case Source::socket:
        case Source::none:
            return std::nullopt;
    }
    return std::nullopt;
}

// Searches the whole list instead of asking source(): a printer found over both ble and wifiAp has
// bluetooth as its source, yet its network already works.
bool PrinterDeviceModel::needConfigNetwork() const {
    const bool reachedOverAp = std::find(availableConnectTypes.begin(), availableConnectTypes.end(),
                                         ConnectType::wifiAp) != availableConnectTypes.end();
    return template_->isApPrinter() && !reachedOverAp;
}

double PrinterDeviceModel::maxPaperWidthInMM() const {
    const auto& f = template_->fields();
    // The cast keeps the division in floating point. For example, 1248 dots at 11.8 dots per mm
    // give 105.7627, which the next step rounds to 105.76.
    const double mm = double(f.maxPaperWidthInDots) / f.dotsPerMM;
    return std::round(mm * 100) / 100;
}

SdkAssetImage PrinterDeviceModel::printerLocalIconProvider() const {
    return template_->localIconImageProvider().value_or(PrinterIconUtils::defaultIconProvider());
}

std::size_t PrinterDeviceModel::hash() const {
    // Must use the same text as operator==. The value changes with the link types and records, so
    // do not alter those while the printer is a key in a hash container.
    return qHash(deviceAddress());
}

qm::Json PrinterDeviceModel::toJson() const {
    namespace json = qm::json;
    const auto orNull = [](const auto& record) { return record ? record->toJson() : qm::Json(); };
    qm::Json j = qm::Json::object();
    j["printerInfoTemplate"] = template_->toJson();
    // Created as an array up front, so an empty list of links is written as [] and not as null.
    qm::Json types = qm::Json::array();
    for (ConnectType t : availableConnectTypes)
        types.push_back(json::toStd(enums::ConnectTypeExt::name(t)));
    j["availableConnectTypes"] = std::move(types);
    qm::Json bluetooth;  // null when there is none, as for the other records
    // The first push_back turns the null value into an array.
    for (const auto& b : bluetoothDeviceModels) bluetooth.push_back(b.toJson());
    j["bluetoothDeviceModels"] = std::move(bluetooth);
    j["ippDeviceModel"] = orNull(ippDeviceModel);
    j["winUsbDeviceModel"] = orNull(winUsbDeviceModel);
    j["macLibusbDeviceModel"] = orNull(macLibusbDeviceModel);
    j["socketDeviceModel"] = orNull(socketDeviceModel);
    return j;
}

QString PrinterDeviceModel::toString() const {
    const QString null = QStringLiteral("null");
    QStringList types;
    for (ConnectType t : availableConnectTypes) {
        types << enums::qualified("ConnectType", enums::ConnectTypeExt::name(t));
    }
    QStringList bluetooth;
    for (const auto& b : bluetoothDeviceModels) bluetooth << b.toString();
    // The Windows record has no toString of its own, so it is converted back to the scanned form
    // to be printed. The template is shown by its customer name alone.
    return QStringLiteral("PrinterDeviceModel{printerInfoTemplate: ") + template_->customerName() +
           QStringLiteral(", availableConnectTypes: [") + types.join(QStringLiteral(", ")) +
           QStringLiteral("], bluetoothDeviceModels: [") + bluetooth.join(QStringLiteral(", ")) +
           QStringLiteral("], ippDeviceModel: ") +
           (ippDeviceModel ? ippDeviceModel->toString() : null) +
           QStringLiteral(", winUsbDeviceModel: ") +
           (winUsbDeviceModel ? winUsbDeviceModel->toWinUSBPrinterDevice().toString() : null) +
           QLatin1Char('}');
}

}  // namespace rj::models
