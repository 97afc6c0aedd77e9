#pragma once
// The printer models the SDK knows without the cloud, each with a built-in template.

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <optional>
#include <vector>

#include "ribbonjet/models/base_printer_info_template.h"
#include "ribbonjet_generated/local_support_printer_values.h"

namespace rj::templates {

namespace LocalSupportPrinterExt {

QString name(LocalSupportPrinter p);
std::optional<LocalSupportPrinter> fromName(QStringView name);

// A new template object read from the model's built-in JSON.
models::PrinterInfoTemplatePtr printerTemplate(LocalSupportPrinter p);
// That JSON text, compact, as the program reads it.
QByteArray templateJson(LocalSupportPrinter p);

// Every built-in model in declaration order: what the registry loads by default.
const std::vector<LocalSupportPrinter>& all();
// The models this program supports, in the order it matches devices against them.
const std::vector<LocalSupportPrinter>& hostSupportPrinters();

}  // namespace LocalSupportPrinterExt

}  // namespace rj::templates
