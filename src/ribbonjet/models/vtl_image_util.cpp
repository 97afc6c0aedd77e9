/*
 * Converts between packed 1-bit rows and one value per dot, top bit first. The two functions are
 * inverses only for whole bytes, since unpacking keeps the fill bits.
 */
#include "ribbonjet/models/vtl_image_util.h"

#include <stdexcept>
#include <string>

namespace rj::models::VtlImageUtil {

QByteArray getBytesFromBits(std::span<const std::uint8_t> bits) {
    // Rounds up: 10 bits take (10 + 7) / 8 = 2 bytes, zeroed because the loop only sets bits.
    QByteArray out((qsizetype(bits.size()) + 7) / 8, '\0');
    auto* p = reinterpret_cast<std::uint8_t*>(out.data());
    for (std::size_t i = 0; i < bits.size(); ++i) {
        // Bit 9 goes to byte 9 >> 3 = 1 with mask 0x80 >> 1 = 0x40.
        if (bits[i]) p[i >> 3] |= std::uint8_t(0x80u >> (i & 7));
    }
    return out;
}

std::vector<std::vector<std::uint8_t>> getPerLineBits(const QByteArray& bytes, int width,
                                                      int rows) {
    if (width < 0 || rows < 0) throw std::out_of_range("negative image size");
    const qsizetype perRow = (qsizetype(width) + 7) / 8;
    // Checked before any read, as the loops below index the raw pointer unchecked.
    if (bytes.size() < perRow * qsizetype(rows)) {
        throw std::out_of_range("packed image holds " + std::to_string(bytes.size()) +
                                " bytes, fewer than " + std::to_string(rows) + " rows of " +
                                std::to_string(perRow));
    }
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    std::vector<std::vector<std::uint8_t>> out(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        auto& row = out[std::size_t(r)];
        // Width 10 gives 2 bytes and so 16 values; the last 6 are fill.
        row.resize(std::size_t(perRow) * 8);
        const std::uint8_t* src = p + qsizetype(r) * perRow;
        for (qsizetype k = 0; k < perRow; ++k) {
            for (int b = 0; b < 8; ++b) row[std::size_t(k * 8 + b)] = (src[k] >> (7 - b)) & 1;
        }
    }
    return out;
}

}  // namespace rj::models::VtlImageUtil
