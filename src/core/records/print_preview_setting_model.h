#pragma once
// The print direction last chosen in the print preview, as kept in the settings.

#include <cstdint>

#include "foundation/json.h"

namespace qm::core {

struct PrintPreviewSettingModel {
    // The direction's integer value: 0 as designed, 1, 2, 3 quarter turns clockwise.
    std::int64_t directionType = 0;

    // Quarter turns the stored value stands for: 0, 1, 2, and 3 for every other value.
    int quarterTurns() const;

    // Throws JsonTypeError when "directionType" is missing or not an integer.
    static PrintPreviewSettingModel fromJson(const Json& j);
    Json toJson() const;
    bool operator==(const PrintPreviewSettingModel&) const = default;
};

}  // namespace qm::core
