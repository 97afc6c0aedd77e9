#pragma once
// Shared defaults that depend on the current unit.

#include <memory>

#include "core/settings/supported_unit.h"
#include "ribbonjet/dithers/dither_alg.h"

namespace qm::core::DefaultValueUtils {

// Step of the label width and height fields: 1.0 in millimetres, else 0.01.
double sizeAdjustStep();
// Largest and smallest width of a label or picture size field, in the given unit.
double canvasMaxWidth(SupportedUnit unit);
double canvasMinWidth(SupportedUnit unit);
// The default dither of a picture in the image workbench, made anew on each call: the
// adaptive integral-image threshold with percentage 15 and window ratio 0.125.
std::unique_ptr<rj::dithers::DitherAlg> kDitherAlg();

}  // namespace qm::core::DefaultValueUtils
