#pragma once

namespace rj::enums {

// States a printer reports; a status answer is a list of them.
enum class PrinterState {
    printing,
    lidOpen,
    outOfPaper,
    outOfVoltage,
    overheat,
    normal,
    idle,
    busy,
    stuckPaper,
    garbledCharacters,
    bufferEmpty,
    bufferInsufficient,
    motorStall,
    colorMismatch,
};

}  // namespace rj::enums
