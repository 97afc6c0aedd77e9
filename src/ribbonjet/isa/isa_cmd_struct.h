#pragma once
// A frame of known total length with a fixed head and tail, used as a frame finder.

#include <QByteArray>
#include <optional>

#include "ribbonjet/isa/bytes.h"

namespace rj::isa {

struct ISACMDStruct {
    QByteArray head;
    qsizetype length = 0;  // the whole frame
    QByteArray tail;       // may be empty

    // length when the bytes start with such a frame; only the first length bytes are looked
    // at. None for shorter bytes, another head or another tail.
    std::optional<qsizetype> getCommandEndIndex(ByteView bytes) const;
};

}  // namespace rj::isa
