#pragma once
// One VTL request described by its fields; resuestBytes gives its frame.

#include <QByteArray>
#include <cstdint>

#include "ribbonjet/isa/vtl/vtl_types.h"
#include "ribbonjet/models/paper_type.h"

namespace rj::isa {

struct VTLFuncDefines {
    VTLVersion vtlDefine = VTLVersion::v1;
    std::uint8_t group = 0;
    std::uint8_t command = 0;
    QByteArray data;
    VTLResponseIOType ioType = VTLResponseIOType::request;

    // A request of the table's numbers with its fixed payload, or with the value the
    // table's argument names (cut to the field's low bytes).
    static VTLFuncDefines fromSpec(VTLVersion version, const VtlCommandSpec& commandDef,
                                   std::int64_t value = 0);

    static VTLFuncDefines setDensity(VTLVersion v, int density);
    static VTLFuncDefines setSpeed(VTLVersion v);
    static VTLFuncDefines setAutoShutdownTime(VTLVersion v);
    static VTLFuncDefines setClockTime(VTLVersion v);
    static VTLFuncDefines setCountdownTime(VTLVersion v);
    static VTLFuncDefines setCanvasWidth(VTLVersion v);
    static VTLFuncDefines setPrintWidth(VTLVersion v);
    static VTLFuncDefines setXReference(VTLVersion v);
    static VTLFuncDefines setCompressRate(VTLVersion v, int rate);
    static VTLFuncDefines setCanvasWidthWithoutResponse(VTLVersion v, int width);
    static VTLFuncDefines setPrintWidthWithoutResponse(VTLVersion v, int width);
    static VTLFuncDefines setXReferenceWithoutResponse(VTLVersion v, int xReference);
    // One slice of the compressed image for rows rowWidth dots wide.
    static VTLFuncDefines zlibPrint(VTLVersion v, const QByteArray& chunk, int rowWidth);

    QByteArray resuestBytes() const;
};

namespace PaperTypeVTLExt {
QByteArray VTLValue(models::PaperType t);
// The paper type whose value equals the bytes exactly; none otherwise.
std::optional<models::PaperType> fromVTLValue(const QByteArray& bytes);
}  // namespace PaperTypeVTLExt

}  // namespace rj::isa
