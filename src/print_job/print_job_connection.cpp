#include "print_job/print_job_connection.h"

#include "ribbonjet/commands/ribbonjet.h"

namespace qm::print {

bool CommandsConnection::templateListsWifiAp() const {
    const auto& types = c_->printerTemplate().fields().connectTypes;
    return std::find(types.begin(), types.end(), rj::enums::ConnectType::wifiAp) != types.end();
}

QCoro::Task<std::optional<rj::commands::PrinterStates>> CommandsConnection::getPrinterState() {
    co_return co_await c_->getPrinterState();
}

QCoro::Task<bool> CommandsConnection::beforePrint(rj::models::PrinterSetting setting) {
    co_return co_await c_->beforePrint(std::move(setting));
}

QCoro::Task<bool> CommandsConnection::afterPrint() {
    co_return co_await c_->afterPrint();
}

qm::Stream<rj::commands::ProgressInPrint> CommandsConnection::printSizeFitDotsBytes(
    const rj::dithers::ImageAfterDither& image, const rj::dithers::ImageOnPaperSetting& onPaper,
    const rj::models::PrinterSetting& setting, rj::models::PrintRotateType rotation) {
    return c_->printSizeFitDotsBytes(image, onPaper, setting, rotation);
}

ConnectionSource sdkConnectionSource() {
    return []() -> std::shared_ptr<PrintJobConnection> {
        auto c = rj::commands::Ribbonjet::printerCommands();
        if (!c) return nullptr;
        return std::make_shared<CommandsConnection>(std::move(c));
    };
}

}  // namespace qm::print
