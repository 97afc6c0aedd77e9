/*
 * Packs a row of dots into one byte a run, holding back the open run until the dot changes, the
 * run is full or the row ends.
 */
#include "ribbonjet/isa/vtl/run_length.h"

namespace rj::isa::RunLength {

QByteArray encode(std::span<const std::uint8_t> bits) {
    QByteArray out;
    if (bits.empty()) return out;
    unsigned v = bits[0] ? 1 : 0;
    int c = 0;  // the open run's length less one; -1 when no run is open
    auto flush = [&] { out.append(char(unsigned(c) | (v << 7))); };
    for (std::size_t i = 1; i < bits.size(); ++i) {
        const unsigned b = bits[i] ? 1 : 0;
        if (b == v) {
            // 130 dark dots give 0xFF for the first 128, then 0x81 for the other two.
            if (++c == 127) {
                flush();
                c = -1;
            }
        } else {
            if (c != -1) flush();
            c = 0;
            v = b;
        }
    }
    if (c != -1) flush();
    return out;
}

}  // namespace rj::isa::RunLength
