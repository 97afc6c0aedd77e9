#pragma once
// The one ordered list of printer templates the program consults, and the answer to what
// every transport asks of a device it found: which model is this? Every lookup gives the
// first template in list order that accepts the device, is enabled and has languages, links
// and byte substitution this build can drive; none when there is no such template.
// Used from the main thread only.

#include <QString>
#include <optional>
#include <span>
#include <vector>

#include "ribbonjet/models/base_printer_info_template.h"
#include "ribbonjet/models/devices/bluetooth_device_model.h"
#include "ribbonjet/models/devices/ipp_device_model.h"
#include "ribbonjet/models/devices/win_usb_printer_device.h"
#include "ribbonjet/printer_info_template/local_support_printer.h"

namespace rj::templates {

class PrinterTemplatesUtil {
public:
    using TemplatePtr = models::PrinterInfoTemplatePtr;

    // Empties the list, then appends the built-in template of each model, in that order.
    static void init(std::span<const LocalSupportPrinter> printers);
    // Every built-in, in declaration order.
    static void init();

    // Each incoming template, in order, replaces every template of its customer name and
    // goes to the end. Null entries are skipped.
    static void addPrinterInfoTemplates(std::span<const TemplatePtr> templates);

    static TemplatePtr getPrinterInfoTemplateByBluetooth(const models::BluetoothDeviceModel& d);
    // Exact, case included.
    static TemplatePtr getPrinterInfoTemplateByCustomerName(const QString& customerName);
    static TemplatePtr getPrinterInfoTemplateByIpp(const models::IppDeviceModel& d);
    static TemplatePtr getPrinterInfoTemplateByWinUsbInfo(const models::WinUSBPrinterDevice& d);
    // Vendor and product ids compared trimmed, lower-cased and without one "0x"; the IEEE
    // 1284 id character for character. A template without all three never matches.
    static TemplatePtr getPrinterInfoTemplateByMacLibusbInfo(
        const std::optional<QString>& vid, const std::optional<QString>& pid,
        const std::optional<QString>& ieee1284DeviceId);

    // The list as it stands.
    static std::vector<TemplatePtr> printerInfoTemplates();
    // Empty, as before the first init (tests).
    static void clear();
};

}  // namespace rj::templates
