#pragma once
// The printer's page rotation for a print direction chosen in the preview.

#include "foundation/p_direction_type.h"
#include "ribbonjet/models/print_rotate_type.h"

namespace rj::models {

// 1, 2, 3 turn by 90, 180, 270 degrees; any other value prints as designed.
PrintRotateType toPrintRotateType(const qm::PDirectionType& direction);

}  // namespace rj::models
