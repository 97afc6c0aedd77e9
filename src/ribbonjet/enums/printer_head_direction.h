#pragma once

#include <optional>

namespace rj::enums {

// How the print head is mounted; reverse changes the page rotation of a print. Travels as its
// value, 0 or 1.
enum class PrinterHeadDirection { normal = 0, reverse = 1 };

namespace PrinterHeadDirectionExt {
constexpr int value(PrinterHeadDirection d) {
    return static_cast<int>(d);
}
constexpr std::optional<PrinterHeadDirection> fromValue(long long v) {
    if (v == 0) return PrinterHeadDirection::normal;
    if (v == 1) return PrinterHeadDirection::reverse;
    return std::nullopt;
}
}  // namespace PrinterHeadDirectionExt

}  // namespace rj::enums
