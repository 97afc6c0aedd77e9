/*
 * Compares templates by value, parsing the built-in one afresh for each call, so pointer identity
 * plays no part.
 */
#include "ribbonjet/printer_info_template/printer_device_model_ext.h"

namespace rj::templates::PrinterDeviceModelPaperExt {

bool isPrinterType(const models::PrinterDeviceModel& device, LocalSupportPrinter printer) {
    return device.printerInfoTemplate() == *LocalSupportPrinterExt::printerTemplate(printer);
}

}  // namespace rj::templates::PrinterDeviceModelPaperExt
