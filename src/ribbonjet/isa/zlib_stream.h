#pragma once
// One zlib stream (RFC 1950) of some bytes, as the printers' image commands carry it.

#include <QByteArray>

#include "ribbonjet/isa/bytes.h"

namespace rj::isa::ZlibStream {

// Memory level 8 and the default strategy. windowBits 9 to 15. std::runtime_error when zlib
// fails, which only happens when it runs out of memory.
QByteArray compress(ByteView bytes, int level, int windowBits);

}  // namespace rj::isa::ZlibStream
