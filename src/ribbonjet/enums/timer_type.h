#pragma once

#include <array>
#include <optional>
#include <utility>

namespace rj::enums {

// The automatic power-off timer a printer reports, by its value.
enum class TimerType { countdown, clock };

inline constexpr std::array<std::pair<TimerType, int>, 2> kTimerTypeValues{{
    {TimerType::countdown, 1},
    {TimerType::clock, 0},
}};

namespace TimerTypeExt {
constexpr int value(TimerType t) {
    for (const auto& e : kTimerTypeValues) {
        if (e.first == t) return e.second;
    }
    return 0;
}
// The first kind whose value equals v; none when no kind has it.
constexpr std::optional<TimerType> fromValue(long long v) {
    for (const auto& e : kTimerTypeValues) {
        if (e.second == v) return e.first;
    }
    return std::nullopt;
}
}  // namespace TimerTypeExt

}  // namespace rj::enums
