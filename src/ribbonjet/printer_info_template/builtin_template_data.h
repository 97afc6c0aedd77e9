#pragma once
// The built-in templates as the build wrote them from data/ribbonjet.

#include <span>

#include "ribbonjet/printer_info_template/local_support_printer.h"

namespace rj::templates::detail {

struct BuiltinTemplateText {
    const char* name;  // the LocalSupportPrinter value's name
    const char* json;  // the template's compact JSON text
};

// One entry per LocalSupportPrinter value, in declaration order.
std::span<const BuiltinTemplateText> builtinTemplateTexts();
std::span<const LocalSupportPrinter> hostSupportPrinters();

}  // namespace rj::templates::detail
