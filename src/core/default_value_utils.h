#pragma once
// Shared defaults that depend on the current unit.

#include "core/supported_unit.h"

namespace qm::core::DefaultValueUtils {

// Step of the label width and height fields: 1.0 in millimetres, else 0.01.
double sizeAdjustStep();
// Largest and smallest width of a label or picture size field, in the given unit.
double canvasMaxWidth(SupportedUnit unit);
double canvasMinWidth(SupportedUnit unit);

}  // namespace qm::core::DefaultValueUtils
