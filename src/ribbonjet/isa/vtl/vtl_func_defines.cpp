/*
 * Turns command table entries into requests and requests into frame bytes. The named setters pick
 * an entry and go through fromSpec(), which fills the payload as the entry directs; zlibPrint()
 * lays out its own. Nothing is framed until resuestBytes(), so the same struct also serves answer
 * matching, where only group and command are compared.
 */
#include "ribbonjet/isa/vtl/vtl_func_defines.h"

#include <stdexcept>

#include "ribbonjet/isa/bytes.h"
#include "ribbonjet/isa/vtl/vtl_struct.h"
#include "ribbonjet_isa_generated/vtl_tables.h"

namespace rj::isa {

namespace setters = vtl_table::setters;

VTLFuncDefines VTLFuncDefines::fromSpec(VTLVersion version, const VtlCommandSpec& commandDef,
                                        std::int64_t value) {
    VTLFuncDefines f;
    f.vtlDefine = version;
    f.group = commandDef.group;
    f.command = commandDef.command;
    f.ioType = commandDef.ioType;
    // The entry decides how value is used. A fixed payload ignores it; u8 turns 300 into 2C, while
    // u16le writes 2C 01. No range check is made, so callers must pass values that fit.
    switch (commandDef.payload) {
        case PayloadArgument::fixed:
            f.data = fixedPayload(commandDef.fixedSize, commandDef.fixed);
            break;
        case PayloadArgument::u8:
            appendByte(f.data, unsigned(value));
            break;
        case PayloadArgument::u16le:
            appendLe16(f.data, unsigned(value));
            break;
        case PayloadArgument::paperType:
            f.data = PaperTypeVTLExt::VTLValue(models::PaperType(value));
            break;
        // These payloads need more than one integer. Throwing stops a frame with an empty payload
        // from going out under such a command.
        case PayloadArgument::imageChunk:
        case PayloadArgument::startPrintTask:
            throw std::logic_error("this request takes its payload from its own builder");
    }
    return f;
}

VTLFuncDefines VTLFuncDefines::setDensity(VTLVersion v, int density) {
    return fromSpec(v, setters::setDensity, density);
}
// Setters without a value parameter leave value at 0, so their payload is the entry's fixed bytes
// or, where the entry takes a number, zero.
VTLFuncDefines VTLFuncDefines::setSpeed(VTLVersion v) {
    return fromSpec(v, setters::setSpeed);
}
VTLFuncDefines VTLFuncDefines::setAutoShutdownTime(VTLVersion v) {
    return fromSpec(v, setters::setAutoShutdownTime);
}
VTLFuncDefines VTLFuncDefines::setClockTime(VTLVersion v) {
    return fromSpec(v, setters::setClockTime);
}
VTLFuncDefines VTLFuncDefines::setCountdownTime(VTLVersion v) {
    return fromSpec(v, setters::setCountdownTime);
}
VTLFuncDefines VTLFuncDefines::setCanvasWidth(VTLVersion v) {
    return fromSpec(v, setters::setCanvasWidth);
}
VTLFuncDefines VTLFuncDefines::setPrintWidth(VTLVersion v) {
    return fromSpec(v, setters::setPrintWidth);
}
VTLFuncDefines VTLFuncDefines::setXReference(VTLVersion v) {
    return fromSpec(v, setters::setXReference);
}
VTLFuncDefines VTLFuncDefines::setCompressRate(VTLVersion v, int rate) {
    return fromSpec(v, setters::setCompressRate, rate);
}
VTLFuncDefines VTLFuncDefines::setCanvasWidthWithoutResponse(VTLVersion v, int width) {
    return fromSpec(v, setters::setCanvasWidthWithoutResponse, width);
}
VTLFuncDefines VTLFuncDefines::setPrintWidthWithoutResponse(VTLVersion v, int width) {
    return fromSpec(v, setters::setPrintWidthWithoutResponse, width);
}
VTLFuncDefines VTLFuncDefines::setXReferenceWithoutResponse(VTLVersion v, int xReference) {
    return fromSpec(v, setters::setXReferenceWithoutResponse, xReference);
}

// Puts an 8-byte header before the slice, repeated in every chunk. For rows of 384 dots and a full
// 1024-byte slice it is 01 80 01 00 00 01 00 04: the width sits at offset 1 and the slice length
// at offset 6, both little-endian. Each has 16 bits, so neither may exceed 65535.
VTLFuncDefines VTLFuncDefines::zlibPrint(VTLVersion v, const QByteArray& chunk, int rowWidth) {
    VTLFuncDefines f;
    f.vtlDefine = v;
    f.group = setters::zlibPrint.group;
    f.command = setters::zlibPrint.command;
    f.ioType = setters::zlibPrint.ioType;
    f.data.reserve(8 + chunk.size());
    appendByte(f.data, 0x01);
    appendLe16(f.data, unsigned(rowWidth));
    appendByte(f.data, 0x00);
    appendByte(f.data, 0x00);
    appendByte(f.data, 0x01);
    appendLe16(f.data, unsigned(chunk.size()));
    f.data.append(chunk);
    return f;
}

// Copies the fields into a frame at each call, so changes made to the struct beforehand are
// included. The argument order differs from the order of the fields.
QByteArray VTLFuncDefines::resuestBytes() const {
    return VTLStruct::request(ioType, data, command, group, vtlDefine).cmdBytes;
}

namespace PaperTypeVTLExt {

// One byte exactly, the low byte of the paper type's code.
QByteArray VTLValue(models::PaperType t) {
    QByteArray b;
    appendByte(b, unsigned(models::paperTypeCode(t)));
    return b;
}

std::optional<models::PaperType> fromVTLValue(const QByteArray& bytes) {
    // Encodes each candidate and compares, so both directions share one mapping. Empty or longer
    // data equals none of them. A new paper type must be added to this list, or its answers will
    // decode to no value.
    for (models::PaperType t : {models::PaperType::gap, models::PaperType::noGap,
                                models::PaperType::blackMark, models::PaperType::tattoo}) {
        if (VTLValue(t) == bytes) return t;
    }
    return std::nullopt;
}

}  // namespace PaperTypeVTLExt

}  // namespace rj::isa
