#pragma once
// The connection of an access-point printer: it talks to the printer through its IPP client
// instead of writing printer commands to a transport, and frames a print run as one streamed
// IPP job.

#include "ribbonjet/commands/printer_commands.h"

namespace rj::commands {

class IppPrinterCommands : public PrinterCommands {
public:
    // CommandException when the record has no IPP address or no IPP client can be made.
    static std::shared_ptr<IppPrinterCommands> create(
        std::shared_ptr<connector::BaseConnector> connector, models::PrinterDeviceModel device);

    IppPrinter* ippPrinter() const override { return ippPrinter_.get(); }
    const std::shared_ptr<IppPrinterTaskStream>& taskStream() const { return taskStream_; }

    QCoro::Task<bool> beforePrint(models::PrinterSetting setting) override;
    QCoro::Task<bool> afterPrint() override;

    // Opens the run's streamed job; false when the printer created none.
    QCoro::Task<bool> beforePrintInAp(models::PrinterSetting setting);
    // Ends the run's document; the stream stays so that its end can be asked for.
    QCoro::Task<bool> afterPrintInAp();
    // None without an open run.
    QCoro::Task<std::optional<bool>> cancelPrintJobInAp(int jobId);
    bool hasSendDocumentDoneInAp() const;
    QCoro::Task<IppJobStatus> getJobState(int jobId);

    // The dots per millimetre a label of this setting is drawn again at for the open run's
    // printer, which would otherwise get it resampled by more than a dot; none when it takes
    // the page as the model lays it out.
    std::optional<double> pageDotsPerMm(const models::PrinterSetting& setting) const;

    // Lays the label out on its page and sends it as one PWG page: into the open streamed job,
    // or as a Print-Job of its own without one. An image drawn at the printer's own resolution
    // (onPaper's drawnAtDotsPerMm) is laid out and sent at it.
    qm::Stream<ProgressInPrint> printSizeFitDotsBytes(const dithers::ImageAfterDither& image,
                                                      const dithers::ImageOnPaperSetting& onPaper,
                                                      const models::PrinterSetting& setting,
                                                      models::PrintRotateType rotation) override;

private:
    QCoro::Task<void> runIppPrintJob(dithers::ImageAfterDither image, QPointF offsetMm,
                                     std::optional<double> drawnAt, models::PrinterSetting setting,
                                     models::PrintRotateType device,
                                     qm::StreamController<ProgressInPrint> out);

    IppPrinterCommands(std::shared_ptr<connector::BaseConnector> connector,
                       models::PrinterDeviceModel device, std::shared_ptr<IppPrinter> client);

    std::shared_ptr<IppPrinter> ippPrinter_;
    std::shared_ptr<IppPrinterTaskStream> taskStream_;
};

}  // namespace rj::commands
