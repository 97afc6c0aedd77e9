// g++ 12 at -O2 reports the error slot of copied stream events as maybe uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "ribbonjet/commands/ipp_printer_commands.h"

#include "ribbonjet/commands/command_errors.h"
#include "ribbonjet/isa/vtl/vtl_func_defines.h"

namespace rj::commands {

std::shared_ptr<IppPrinterCommands> IppPrinterCommands::create(
    std::shared_ptr<connector::BaseConnector> connector, models::PrinterDeviceModel device) {
    if (!device.ippDeviceModel) {
        throw CommandException(QStringLiteral("an access-point printer needs its IPP address"));
    }
    std::shared_ptr<IppPrinter> client =
        IppPrinter::create(device.ippDeviceModel->host, device.ippDeviceModel->port);
    if (!client) throw CommandException(QStringLiteral("no IPP client in this build"));
    return std::shared_ptr<IppPrinterCommands>(
        new IppPrinterCommands(std::move(connector), std::move(device), std::move(client)));
}

IppPrinterCommands::IppPrinterCommands(std::shared_ptr<connector::BaseConnector> connector,
                                       models::PrinterDeviceModel device,
                                       std::shared_ptr<IppPrinter> client)
    : PrinterCommands(std::move(connector), std::move(device), false),
      ippPrinter_(std::move(client)) {}

QCoro::Task<bool> IppPrinterCommands::beforePrint(models::PrinterSetting setting) {
    return beforePrintInAp(std::move(setting));
}

QCoro::Task<bool> IppPrinterCommands::afterPrint() {
    return afterPrintInAp();
}

QCoro::Task<bool> IppPrinterCommands::beforePrintInAp(models::PrinterSetting setting) {
    const std::shared_ptr<PrinterCommands> self = shared_from_this();
    const int d = dotsPerMM();
    const int widthDots = int(setting.paperWidth * d);
    const int heightDots = int(setting.paperHeight * d);
    const QByteArray paperCode = isa::PaperTypeVTLExt::VTLValue(setting.paperType);
    const int paperType = paperCode.isEmpty() ? 0 : std::uint8_t(paperCode[0]);
    const bool dotted = setting.autoDottedType == models::AutoDottedType::on;
    taskStream_ = co_await ippPrinter_->startPrintStreamJob(
        setting.density, dotted, heightDots, paperType, widthDots, setting.paperHeight,
        setting.paperWidth, setting.ippSpeed());
    co_return taskStream_ != nullptr;
}

QCoro::Task<bool> IppPrinterCommands::afterPrintInAp() {
    if (taskStream_) taskStream_->complete();
    co_return true;
}

QCoro::Task<std::optional<bool>> IppPrinterCommands::cancelPrintJobInAp(int jobId) {
    const std::shared_ptr<PrinterCommands> self = shared_from_this();
    if (!taskStream_) co_return std::nullopt;
    co_return co_await ippPrinter_->cancelJob(jobId);
}

bool IppPrinterCommands::hasSendDocumentDoneInAp() const {
    return taskStream_ && taskStream_->isDone();
}

QCoro::Task<std::pair<std::optional<IppJobState>, std::optional<int>>>
IppPrinterCommands::getJobState(int jobId) {
    const std::shared_ptr<PrinterCommands> self = shared_from_this();
    co_return co_await ippPrinter_->getJobAttribuutes(jobId);
}

qm::Stream<ProgressInPrint> IppPrinterCommands::printSizeFitDotsBytes(
    const dithers::ImageAfterDither&, const dithers::ImageOnPaperSetting&,
    const models::PrinterSetting&, models::PrintRotateType) {
    return connector::errorStream<ProgressInPrint>(std::make_exception_ptr(
        CommandException(QStringLiteral("printing to access-point printers is not built yet"))));
}

}  // namespace rj::commands
