/*
 * Answers the views' questions about the current printer by asking the SDK at the moment of the
 * call. The getters go through connectionOf, which gives null both for a state without an SDK and
 * for an SDK without a connection, so one test covers both. The state's own connectedPrinter field
 * plays no part, so an old state still reports the connection of now.
 */
#include "core/state/printer_bloc_state.h"

#include "core/state/printer_sdk.h"

namespace qm::core {

QString apPrinterConfigStateText(ApPrinterConfigState s) {
    switch (s) {
        case ApPrinterConfigState::btConnecting:
            return QStringLiteral("ApPrinterConfigState.btConnecting");
        case ApPrinterConfigState::btConnected:
            return QStringLiteral("ApPrinterConfigState.btConnected");
        case ApPrinterConfigState::searchingTargetApPrinter:
            return QStringLiteral("ApPrinterConfigState.searchingTargetApPrinter");
    }
    // Reached just for a value outside the enum; gives a null string.
    return {};
}

QString nameOrTemplateName(const rj::models::PrinterDeviceModel& device) {
    // An empty name counts as none. The display name below is tested for presence alone, so one
    // that is set but empty is returned as it is.
    if (const std::optional<QString> name = device.deviceName(); name && !name->isEmpty()) {
        return *name;
    }
    const auto& f = device.printerInfoTemplate().fields();
    return f.appDisplayedName ? *f.appDisplayedName : f.customerName;
}

namespace {
std::shared_ptr<rj::commands::PrinterCommands> connectionOf(
    const std::shared_ptr<PrinterSdk>& sdk) {
    return sdk ? sdk->printerCommands() : nullptr;
}
}  // namespace

std::optional<rj::models::PrinterDeviceModel> PrinterBlocState::connectedPrinterNow() const {
    const auto c = connectionOf(sdk);
    if (!c) return std::nullopt;
    return c->printerDeviceModel();
}

std::optional<QString> PrinterBlocState::currentSelectOrConnectedPrinterName() const {
    const auto c = connectionOf(sdk);
    if (!c) return std::nullopt;
    return nameOrTemplateName(c->printerDeviceModel());
}

double PrinterBlocState::maxSpeed() const {
    // The shared pointer is held for the whole call. A result of 0 stands for no connection here
    // and in the three getters below.
    const auto c = connectionOf(sdk);
    return c ? c->maxSpeed() : 0;
}

double PrinterBlocState::minSpeed() const {
    const auto c = connectionOf(sdk);
    return c ? c->minSpeed() : 0;
}

int PrinterBlocState::maxDensity() const {
    const auto c = connectionOf(sdk);
    return c ? c->maxDensity() : 0;
}

int PrinterBlocState::minDensity() const {
    const auto c = connectionOf(sdk);
    return c ? c->minDensity() : 0;
}

}  // namespace qm::core
