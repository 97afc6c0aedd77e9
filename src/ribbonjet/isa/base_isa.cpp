/*
 * Supplies the defaults a command language inherits and the fixed path to the bytes of a print
 * job. A request that a language does not override ends in an exception naming the request and the
 * language. Both print entries pass the same check and then reach printImageBytes(), the step a
 * language replaces.
 */
#include "ribbonjet/isa/base_isa.h"

#include "ribbonjet/dithers/worker.h"
#include "ribbonjet/isa/isa_errors.h"

namespace rj::isa {

// Never returns, which is why the defaults below have no return statement.
void BaseISA::unsupported(const char* what) const {
    throw UnsupportedCommandException(
        QStringLiteral("%1 is not defined for the %2 language")
            .arg(QLatin1String(what), enums::DeviceISAExt::name(kind())));
}

QByteArray BaseISA::getPrinterType_CMD() const {
    unsupported("the printer type query");
}
QByteArray BaseISA::getPrinterStatus_CMD() const {
    unsupported("the status query");
}
QByteArray BaseISA::getFirmwareVersion_CMD() const {
    unsupported("the firmware version query");
}
QByteArray BaseISA::getSN_CMD() const {
    unsupported("the serial number query");
}
QByteArray BaseISA::getSetDensity_CMD(int) const {
    unsupported("setting the density");
}
QByteArray BaseISA::getSetPaperType_CMD(models::PaperType) const {
    unsupported("setting the paper type");
}
QByteArray BaseISA::getSetAutoDotted_CMD(bool) const {
    unsupported("setting the dotted line");
}
QByteArray BaseISA::printImageBytes(const PrintImageJob&) const {
    unsupported("printing");
}

void BaseISA::checkPrintable(const PrintImageJob& job) const {
    // The refusal comes before validation, so a language that cannot print says so even when the
    // job is bad as well.
    if (std::optional<QString> why = printRefusal()) throw UnsupportedCommandException(*why);
    job.validate();
}

QByteArray BaseISA::buildPrintImage(const PrintImageJob& job) const {
    checkPrintable(job);
    return printImageBytes(job);
}

QCoro::Task<QByteArray> BaseISA::getPrintImage_CMD(PrintImageJob job) const {
    checkPrintable(job);
    // The closure owns the job, so the worker does not depend on the caller's copy; the language
    // itself is held only by pointer.
    auto work = [this, job = std::move(job)] { return printImageBytes(job); };
    auto task = dithers::runOnWorker(std::move(work));
    co_return co_await std::move(task);
}

std::vector<ResponseMatcher> BaseISA::needEnsuredTypeResponseHelpers() const {
    // Storing the typed helpers as ResponseMatcher slices them without loss, since finder, test
    // and decoder live in the base. The order here is the order in which they are tried.
    const ResponseMatcher all[] = {
        printerTypeResponseHelper(),     SNResponseHelper(),
        firmwareVersionResponseHelper(), printedLengthResponseHelper(),
        printerStatusResponseHelper(),   setDensityResponseHelper(),
        setPaperTypeResponseHelper(),    printTaskLengthResponseHelper(),
        setPrintPageIdResponseHelper(),  printProgressResponseHelper(),
        setAutoDottedResponseHelper(),
    };
    std::vector<ResponseMatcher> out;
    for (const ResponseMatcher& m : all) {
        // A kind left at its empty default has no finder and drops out.
        if (m.hasFrameFinder()) out.push_back(m);
    }
    return out;
}

}  // namespace rj::isa
