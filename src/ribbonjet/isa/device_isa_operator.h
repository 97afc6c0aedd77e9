#pragma once
// From a language kind, or a printer's template, to the language object that speaks it.

#include <memory>

#include "ribbonjet/enums/device_isa.h"
#include "ribbonjet/isa/base_isa.h"
#include "ribbonjet/models/base_printer_info_template.h"

namespace rj::isa::DeviceISAOperator {

// A new object for every language but VTL, whose one object is shared; null for unknown.
std::shared_ptr<BaseISA> languageOf(enums::DeviceISA kind);

// The first language the template lists that is not unknown. UnsupportedPrinterException
// when it lists none.
std::shared_ptr<BaseISA> languageFor(const models::BasePrinterInfoTemplate& printer);

}  // namespace rj::isa::DeviceISAOperator
