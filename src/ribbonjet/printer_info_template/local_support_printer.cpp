/*
 * Treats each enum value as an index into the built-in template table. Name, JSON and template
 * lookups go through one bounds-checked accessor, while the search by name walks the table and
 * turns the index back into a value. The table must therefore keep the enum's order.
 */
#include "ribbonjet/printer_info_template/local_support_printer.h"

#include <stdexcept>

#include "foundation/json.h"
#include "ribbonjet/printer_info_template/builtin_template_data.h"

namespace rj::templates {

namespace LocalSupportPrinterExt {

namespace {
const detail::BuiltinTemplateText& entry(LocalSupportPrinter p) {
    const auto texts = detail::builtinTemplateTexts();
    const auto i = static_cast<std::size_t>(p);
    // A negative value also lands here, since the cast to size_t turns it into a huge index.
    if (i >= texts.size()) throw std::out_of_range("not a built-in printer model");
    return texts[i];
}
}  // namespace

QString name(LocalSupportPrinter p) {
    return QString::fromLatin1(entry(p).name);
}

// The match is exact, case included; an unknown name gives nullopt instead of throwing.
std::optional<LocalSupportPrinter> fromName(QStringView text) {
    const auto texts = detail::builtinTemplateTexts();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (text == QLatin1String(texts[i].name)) return static_cast<LocalSupportPrinter>(i);
    }
    return std::nullopt;
}

QByteArray templateJson(LocalSupportPrinter p) {
    return QByteArray(entry(p).json);
}

// Parses the JSON on each call, so two calls give separate objects that are equal only by value.
models::PrinterInfoTemplatePtr printerTemplate(LocalSupportPrinter p) {
    return std::make_shared<const models::BasePrinterInfoTemplate>(
        models::BasePrinterInfoTemplate::fromJson(qm::json::parse(templateJson(p))));
}

const std::vector<LocalSupportPrinter>& all() {
    static const std::vector<LocalSupportPrinter> list = [] {
        std::vector<LocalSupportPrinter> out;
        for (int i = 0; i < kLocalSupportPrinterCount; ++i) {
            out.push_back(static_cast<LocalSupportPrinter>(i));
        }
        return out;
    }();
    return list;
}

const std::vector<LocalSupportPrinter>& hostSupportPrinters() {
    // Begin and end come from two calls, so both spans must view the same table.
    static const std::vector<LocalSupportPrinter> list(detail::hostSupportPrinters().begin(),
                                                       detail::hostSupportPrinters().end());
    return list;
}

}  // namespace LocalSupportPrinterExt

}  // namespace rj::templates
