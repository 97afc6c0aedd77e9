#pragma once
// Unpacking and packing 1-bit printer rows, one dot a value.

#include <QByteArray>
#include <cstdint>
#include <span>
#include <vector>

namespace rj::models::VtlImageUtil {

// Packs 0/1 values eight to a byte, the first of each group in the top bit; a short last
// group is filled with 0 bits on the right. Any non-zero value counts as 1.
QByteArray getBytesFromBits(std::span<const std::uint8_t> bits);

// Expands `rows` packed rows of ((width + 7) / 8) bytes into 0/1 values, top bit first; every
// row keeps its fill bits. Bytes after the rows are ignored. std::out_of_range when the bytes
// hold fewer rows, or when width or rows is negative.
std::vector<std::vector<std::uint8_t>> getPerLineBits(const QByteArray& bytes, int width, int rows);

}  // namespace rj::models::VtlImageUtil
