/*
 * Gives size limits, a field step and a default dither, with the limits defined in millimetres and
 * divided by 25.4 for the other unit.
 */
#include "core/settings/default_value_utils.h"

#include "core/settings/global_params.h"
#include "ribbonjet/dithers/filters/adaptive_filters.h"

namespace qm::core {

double DefaultValueUtils::sizeAdjustStep() {
    return GlobalParams::currentUnit() == SupportedUnit::mm ? 1.0 : 0.01;
}

double DefaultValueUtils::canvasMaxWidth(SupportedUnit unit) {
    // The other unit gets 300 / 25.4, about 11.81; the minimum below becomes about 0.39.
    return unit == SupportedUnit::mm ? 300.0 : 300.0 / 25.4;
}

double DefaultValueUtils::canvasMinWidth(SupportedUnit unit) {
    return unit == SupportedUnit::mm ? 10.0 : 10.0 / 25.4;
}

std::unique_ptr<rj::dithers::DitherAlg> DefaultValueUtils::kDitherAlg() {
    return std::make_unique<rj::dithers::AdaptiveIntegralDither>(15, 0.125);
}

}  // namespace qm::core
