#pragma once
// What the job runner asks of the current printer connection, read afresh at every step:
// a missing connection is a disconnect. The program's is the SDK's current connection; tests
// script one.

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "foundation/async/stream.h"
#include "ribbonjet/commands/printer_commands.h"

namespace qm::print {

class PrintJobConnection {
public:
    virtual ~PrintJobConnection() = default;
    // The model's template lists the access-point transport: no state wait before a task.
    virtual bool templateListsWifiAp() const = 0;
    // False for a printer language without a state query (the colour printer).
    virtual bool hasStateQuery() const = 0;
    // None when the printer reports nothing.
    virtual QCoro::Task<std::optional<rj::commands::PrinterStates>> getPrinterState() = 0;
    virtual QCoro::Task<bool> beforePrint(rj::models::PrinterSetting setting) = 0;
    virtual QCoro::Task<bool> afterPrint() = 0;
    virtual qm::Stream<rj::commands::ProgressInPrint> printSizeFitDotsBytes(
        const rj::dithers::ImageAfterDither& image, const rj::dithers::ImageOnPaperSetting& onPaper,
        const rj::models::PrinterSetting& setting, rj::models::PrintRotateType rotation) = 0;
};

using ConnectionSource = std::function<std::shared_ptr<PrintJobConnection>()>;

// A connection of the SDK.
class CommandsConnection : public PrintJobConnection {
public:
    explicit CommandsConnection(std::shared_ptr<rj::commands::PrinterCommands> c)
        : c_(std::move(c)) {}
    bool templateListsWifiAp() const override;
    bool hasStateQuery() const override { return !c_->isColorPrinter(); }
    QCoro::Task<std::optional<rj::commands::PrinterStates>> getPrinterState() override;
    QCoro::Task<bool> beforePrint(rj::models::PrinterSetting setting) override;
    QCoro::Task<bool> afterPrint() override;
    qm::Stream<rj::commands::ProgressInPrint> printSizeFitDotsBytes(
        const rj::dithers::ImageAfterDither& image, const rj::dithers::ImageOnPaperSetting& onPaper,
        const rj::models::PrinterSetting& setting, rj::models::PrintRotateType rotation) override;

private:
    std::shared_ptr<rj::commands::PrinterCommands> c_;
};

// The SDK's current connection, or null.
ConnectionSource sdkConnectionSource();

}  // namespace qm::print
