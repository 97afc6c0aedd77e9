#pragma once
// What the job runner asks of the current printer connection, read afresh at every step:
// a missing connection is a disconnect. The program's is the SDK's current connection; tests
// script one.

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "foundation/async/stream.h"
#include "ribbonjet/commands/ipp_printer.h"
#include "ribbonjet/commands/printer_commands.h"

namespace qm::print {

class PrintJobConnection {
public:
    virtual ~PrintJobConnection() = default;
    // The model's template lists the access-point transport: no state wait before a task.
    virtual bool templateListsWifiAp() const = 0;
    // False for a printer language without a state query (the colour printer).
    virtual bool hasStateQuery() const = 0;
    // False for a printer whose language cannot carry an image (Tessel): the job is refused
    // before anything is sent.
    virtual bool canPrint() const { return true; }
    // None when the printer reports nothing.
    virtual QCoro::Task<std::optional<rj::commands::PrinterStates>> getPrinterState() = 0;
    virtual QCoro::Task<bool> beforePrint(rj::models::PrinterSetting setting) = 0;
    virtual QCoro::Task<bool> afterPrint() = 0;
    virtual qm::Stream<rj::commands::ProgressInPrint> printSizeFitDotsBytes(
        const rj::dithers::ImageAfterDither& image, const rj::dithers::ImageOnPaperSetting& onPaper,
        const rj::models::PrinterSetting& setting, rj::models::PrintRotateType rotation) = 0;

    // An access-point printer printing one streamed IPP job per run.
    virtual bool isIpp() const { return false; }
    // The dots per millimetre the run's printer wants a page of this setting drawn at, when
    // its model's would be resampled by more than a dot on the way; none otherwise.
    virtual std::optional<double> pageDotsPerMm(const rj::models::PrinterSetting&) const {
        return std::nullopt;
    }
    // The run's streamed job, once opened.
    virtual std::optional<int> streamedJobId() const { return std::nullopt; }
    virtual bool hasSendDocumentDoneInAp() const { return false; }
    using JobState = rj::commands::IppJobStatus;
    // The job's state, sheets completed and the printer's reasons, each may be missing.
    virtual QCoro::Task<JobState> getJobState(int) { co_return JobState{}; }
    virtual QCoro::Task<std::optional<bool>> cancelPrintJobInAp(int) { co_return std::nullopt; }
};

using ConnectionSource = std::function<std::shared_ptr<PrintJobConnection>()>;

// A connection of the SDK.
class CommandsConnection : public PrintJobConnection {
public:
    explicit CommandsConnection(std::shared_ptr<rj::commands::PrinterCommands> c)
        : c_(std::move(c)) {}
    bool templateListsWifiAp() const override;
    bool hasStateQuery() const override { return !c_->isColorPrinter(); }
    bool canPrint() const override { return !c_->isTesselPrinter(); }
    QCoro::Task<std::optional<rj::commands::PrinterStates>> getPrinterState() override;
    QCoro::Task<bool> beforePrint(rj::models::PrinterSetting setting) override;
    QCoro::Task<bool> afterPrint() override;
    qm::Stream<rj::commands::ProgressInPrint> printSizeFitDotsBytes(
        const rj::dithers::ImageAfterDither& image, const rj::dithers::ImageOnPaperSetting& onPaper,
        const rj::models::PrinterSetting& setting, rj::models::PrintRotateType rotation) override;
    bool isIpp() const override;
    std::optional<double> pageDotsPerMm(const rj::models::PrinterSetting& setting) const override;
    std::optional<int> streamedJobId() const override;
    bool hasSendDocumentDoneInAp() const override;
    QCoro::Task<JobState> getJobState(int jobId) override;
    QCoro::Task<std::optional<bool>> cancelPrintJobInAp(int jobId) override;

private:
    std::shared_ptr<rj::commands::PrinterCommands> c_;
};

// The SDK's current connection, or null.
ConnectionSource sdkConnectionSource();

}  // namespace qm::print
