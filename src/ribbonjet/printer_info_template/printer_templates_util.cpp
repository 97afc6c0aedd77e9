/*
 * Keeps one process-wide vector of templates and answers device lookups by scanning it from the
 * front. Each lookup supplies only its own matching test; the shared scan adds the checks that a
 * template is enabled and usable. Order decides between several matches, and merging moves a
 * replaced template to the end. Nothing here locks.
 */
#include "ribbonjet/printer_info_template/printer_templates_util.h"

#include <algorithm>

namespace rj::templates {

using models::BasePrinterInfoTemplate;
using TemplatePtr = PrinterTemplatesUtil::TemplatePtr;

namespace {

std::vector<TemplatePtr>& registry() {
    static std::vector<TemplatePtr> list;
    return list;
}

// A match that is disabled or has no enabled parameters does not end the search; a later template
// may still win. Entries are dereferenced unchecked, so null must never enter the list.
template <class Accepts>
TemplatePtr firstQualifying(Accepts accepts) {
    for (const TemplatePtr& t : registry()) {
        if (accepts(*t) && t->fields().enable && t->hasEnabledParams()) return t;
    }
    return nullptr;
}

// Lower-casing comes before the prefix test, so "0X" is removed too: " 0X0A1F" becomes "0a1f".
// Leading zeros stay, so "a1f" would not equal it.
std::optional<QString> normalizeHex(const std::optional<QString>& id) {
    if (!id) return std::nullopt;
    QString s = id->trimmed().toLower();
    if (s.startsWith(QLatin1String("0x"))) s.remove(0, 2);
    return s;
}

}  // namespace

void PrinterTemplatesUtil::init(std::span<const LocalSupportPrinter> printers) {
    // Built aside and moved in at the end, so a template that fails to parse leaves the old list
    // intact.
    std::vector<TemplatePtr> list;
    list.reserve(printers.size());
    for (LocalSupportPrinter p : printers)
        list.push_back(LocalSupportPrinterExt::printerTemplate(p));
    registry() = std::move(list);
}

void PrinterTemplatesUtil::init() {
    init(LocalSupportPrinterExt::all());
}

void PrinterTemplatesUtil::addPrinterInfoTemplates(std::span<const TemplatePtr> templates) {
    auto& list = registry();
    for (const TemplatePtr& incoming : templates) {
        if (!incoming) continue;
        // Equality goes by customer name. With A, B, C in the list, an incoming B gives A, C, B; a
        // duplicate later in the same batch replaces the earlier one.
        std::erase_if(list, [&](const TemplatePtr& t) { return *t == *incoming; });
        list.push_back(incoming);
    }
}

TemplatePtr PrinterTemplatesUtil::getPrinterInfoTemplateByBluetooth(
    const models::BluetoothDeviceModel& d) {
    return firstQualifying(
        [&](const BasePrinterInfoTemplate& t) { return t.isThisTypePrinter(d); });
}

TemplatePtr PrinterTemplatesUtil::getPrinterInfoTemplateByCustomerName(const QString& name) {
    return firstQualifying(
        [&](const BasePrinterInfoTemplate& t) { return t.customerName() == name; });
}

TemplatePtr PrinterTemplatesUtil::getPrinterInfoTemplateByIpp(const models::IppDeviceModel& d) {
    return firstQualifying(
        [&](const BasePrinterInfoTemplate& t) { return t.isThisTypeIppPrinter(d); });
}

TemplatePtr PrinterTemplatesUtil::getPrinterInfoTemplateByWinUsbInfo(
    const models::WinUSBPrinterDevice& d) {
    return firstQualifying(
        [&](const BasePrinterInfoTemplate& t) { return t.isThisTypeWinUSBPrinter(d); });
}

TemplatePtr PrinterTemplatesUtil::getPrinterInfoTemplateByMacLibusbInfo(
    const std::optional<QString>& vid, const std::optional<QString>& pid,
    const std::optional<QString>& ieee1284DeviceId) {
    const auto deviceVid = normalizeHex(vid);
    const auto devicePid = normalizeHex(pid);
    return firstQualifying([&](const BasePrinterInfoTemplate& t) {
        const auto& f = t.fields();
        const auto templateVid = normalizeHex(f.vid);
        const auto templatePid = normalizeHex(f.pid);
        // Needed because two empty optionals compare equal: a template without ids would otherwise
        // match a device that reports none.
        if (!templateVid || !templatePid || !f.ieee1284DeviceId) return false;
        return templateVid == deviceVid && templatePid == devicePid &&
               f.ieee1284DeviceId == ieee1284DeviceId;
    });
}

// Returns a copy of the vector, so later changes to the registry do not disturb the caller; the
// templates themselves are shared.
std::vector<TemplatePtr> PrinterTemplatesUtil::printerInfoTemplates() {
    return registry();
}

void PrinterTemplatesUtil::clear() {
    registry().clear();
}

}  // namespace rj::templates
