#pragma once
// The run-length code of one row of dots: a byte a run of 1 to 128 equal dots, the dot in
// bit 7 and the run's length less one in bits 0 to 6.

#include <QByteArray>
#include <cstdint>
#include <span>

namespace rj::isa::RunLength {

// bits: one 0/1 value a dot (any non-zero value is a dark dot). An empty row gives no bytes.
QByteArray encode(std::span<const std::uint8_t> bits);

}  // namespace rj::isa::RunLength
