#pragma once
// The dotted-line mode between labels, stored as its value.

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

namespace rj::models {

enum class AutoDottedType { off, on, automatic };

inline constexpr std::array<std::pair<AutoDottedType, int>, 3> kAutoDottedTypeValues{{
    {AutoDottedType::off, 0},
    {AutoDottedType::on, 1},
    {AutoDottedType::automatic, -1},
}};

constexpr int autoDottedTypeValue(AutoDottedType t) {
    for (const auto& e : kAutoDottedTypeValues) {
        if (e.first == t) return e.second;
    }
    return 0;
}

// "off", "on", "auto".
const char* autoDottedTypeName(AutoDottedType t);

namespace AutoDottedTypeConverter {
constexpr std::int64_t toSql(AutoDottedType t) {
    return autoDottedTypeValue(t);
}
// None when the integer is no mode's value: the stored row cannot be read.
constexpr std::optional<AutoDottedType> fromSql(std::int64_t value) {
    for (const auto& e : kAutoDottedTypeValues) {
        if (e.second == value) return e.first;
    }
    return std::nullopt;
}
}  // namespace AutoDottedTypeConverter

}  // namespace rj::models
