/*
 * Gives the language object for a kind, and picks the kind for a printer from its template.
 */
#include "ribbonjet/isa/device_isa_operator.h"

#include "ribbonjet/isa/colorful/colorful_print_isa.h"
#include "ribbonjet/isa/ipp/ipp_isa.h"
#include "ribbonjet/isa/isa_errors.h"
#include "ribbonjet/isa/tessel/tessel_a4.h"
#include "ribbonjet/isa/tspl/cpcl.h"
#include "ribbonjet/isa/tspl/tspl_old.h"
#include "ribbonjet/isa/vtl/vtl.h"

namespace rj::isa::DeviceISAOperator {

using enums::DeviceISA;

std::shared_ptr<BaseISA> languageOf(DeviceISA kind) {
    switch (kind) {
        case DeviceISA::TSPL:
            return std::make_shared<TSPL>();
        case DeviceISA::VTL:
            // The one language taken from an instance() call; the others are built new on every
            // call, so their callers share no object.
            return VTL::instance();
        case DeviceISA::TSPLOld:
            return std::make_shared<TSPLOld>();
        case DeviceISA::CPCL:
            return std::make_shared<CPCL>();
        case DeviceISA::IPP:
            return std::make_shared<IppISA>();
        case DeviceISA::TESSEL:
            return std::make_shared<Tessel>();
        case DeviceISA::TESSEL_A4:
            return std::make_shared<TesselA4>();
        case DeviceISA::COLORPRINT:
            return std::make_shared<ColorfulPrintISA>();
        // Listed instead of a default label, so compilers that check enum switches can point out a
        // kind added later.
        case DeviceISA::unknown:
            break;
    }
    return nullptr;
}

std::shared_ptr<BaseISA> languageFor(const models::BasePrinterInfoTemplate& printer) {
    // The first known kind in the template's order wins: unknown, CPCL, TSPL gives CPCL.
    for (DeviceISA kind : printer.fields().isas) {
        if (kind != DeviceISA::unknown) return languageOf(kind);
    }
    // Reached when the list is empty or holds only unknown, so the caller gets an exception here,
    // not the null that languageOf() gives for unknown.
    throw UnsupportedPrinterException();
}

}  // namespace rj::isa::DeviceISAOperator
