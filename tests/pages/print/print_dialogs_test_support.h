#pragma once
// Shared by the tests and pictures that print through the print dialogs: an event-loop wait,
// printer settings kept in memory, and the printer emulator reached as a network printer.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <memory>
#include <span>

#include "core/state/printer_sdk.h"
#include "pages/print/print_dialogs.h"
#include "printer_emulator.h"
#include "ribbonjet/commands/commands_test_support.h"
#include "ribbonjet/commands/ribbonjet.h"
#include "ribbonjet/connector/socket_connector.h"
#include "ribbonjet/printer_info_template/printer_templates_util.h"

namespace qm::pages::test {

// Turns the event loop until done holds or ms have passed.
template <class F>
bool waitFor(F done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return done();
}

// Settings kept nowhere: every printer starts from its model's defaults.
inline PrinterSettingStore defaultSettingStore() {
    PrinterSettingStore store;
    store.load =
        [](rj::models::PrinterDeviceModel p) -> QCoro::Task<rj::models::PrinterSettingData> {
        co_return rj::models::PrinterSettingData::createDefault(p.deviceUniqueId(),
                                                                p.printerInfoTemplate());
    };
    store.save = [](rj::models::PrinterSettingData) -> QCoro::Task<bool> { co_return true; };
    return store;
}

// A TSPL printer emulator on 127.0.0.1, the socket connector to reach it, and a printer bloc.
struct EmulatedNetworkPrinter {
    EmulatedNetworkPrinter() {
        rj::commands::Ribbonjet::rjConnectors().socketConnector =
            std::make_shared<rj::connector::SocketConnector>();
        core::PrinterBlocDeps deps;
        deps.sdk = std::make_shared<core::RibbonjetSdk>();
        printers = std::make_unique<core::PrinterBloc>(deps);
    }
    // Waits for the bloc's start, which fills the model registry, then adds the emulator's
    // model to it as "EMU".
    bool start(int ms) {
        if (!waitFor([this] { return printers->state().version > 0; }, ms)) return false;
        const auto model =
            rj::commands::test::makeTemplate(rj::enums::DeviceISA::TSPL, QStringLiteral("EMU"));
        rj::templates::PrinterTemplatesUtil::addPrinterInfoTemplates(
            std::span<const rj::models::PrinterInfoTemplatePtr>(&model, 1));
        return true;
    }

    rj::test::PrinterEmulator emulator{rj::test::EmulatedLanguage::TSPL};
    const quint16 port = emulator.listen();
    std::unique_ptr<core::PrinterBloc> printers;
};

}  // namespace qm::pages::test
