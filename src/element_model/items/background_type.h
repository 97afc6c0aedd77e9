#pragma once
// The kind of a label background and its stored integer form.

#include <array>

#include "foundation/json.h"

namespace qm::model {

enum class BackgroundType { bytes, color, image };

inline constexpr std::array<json::EnumCode<BackgroundType>, 3> kBackgroundTypeCodes{{
    {BackgroundType::bytes, -1},
    {BackgroundType::color, 0},
    {BackgroundType::image, 1},
}};

}  // namespace qm::model
