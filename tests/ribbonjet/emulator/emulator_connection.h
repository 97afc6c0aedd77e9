#pragma once
// A model connected through the program's facade to the printer emulator, for the tests that
// print over a socket.

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "printer_emulator.h"
#include "ribbonjet/commands/ribbonjet.h"
#include "support/await_task.h"

namespace rj::test {

// The model connected over a loopback socket to `printer`; none, with the failure noted, when
// the emulator does not listen or the model does not connect.
inline std::shared_ptr<rj::commands::PrinterCommands> connectToEmulator(
    PrinterEmulator& printer, const rj::models::PrinterInfoTemplatePtr& model) {
    const quint16 port = printer.listen();
    if (port == 0) {
        ADD_FAILURE() << "the emulator does not listen";
        return nullptr;
    }
    rj::models::PrinterDeviceModel device(model, {rj::enums::ConnectType::socket});
    device.socketDeviceModel = rj::models::SocketDeviceModel{QStringLiteral("127.0.0.1"), port};
    qm::test::Running<bool> connected(rj::commands::Ribbonjet::connect(device));
    if (connected.wait().value != std::optional(true)) {
        ADD_FAILURE() << "the model did not connect to the emulator";
        return nullptr;
    }
    auto commands = rj::commands::Ribbonjet::printerCommands();
    if (!commands) ADD_FAILURE() << "the facade holds no connection";
    return commands;
}

}  // namespace rj::test
