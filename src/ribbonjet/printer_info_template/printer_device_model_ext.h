#pragma once
// What a device record says about its model that needs the built-in templates.

#include "ribbonjet/models/printer_device_model.h"
#include "ribbonjet/printer_info_template/local_support_printer.h"

namespace rj::templates::PrinterDeviceModelPaperExt {

// The device's template is that built-in model's (templates are one model by customer name).
bool isPrinterType(const models::PrinterDeviceModel& device, LocalSupportPrinter printer);

}  // namespace rj::templates::PrinterDeviceModelPaperExt
