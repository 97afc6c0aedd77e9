/*
 * Models the slider ranges for brightness, contrast and saturation and turns a chosen value into a
 * colour matrix. Ranges are built through make, which fixes the minimum at 0. A new slider
 * position is meant to pass through nValue for rounding and limits and then into copyWith, which
 * stores whatever it is given.
 */
#include "element_model/items/numeric_range.h"

#include <algorithm>
#include <cmath>

namespace qm::model {

QString NumericRange::toString() const {
    return QStringLiteral(
               "NumericRange:\nmin: %1\nmax: %2\nstep: %3\n decimalNumber: %4\nvalue: %5\n")
        .arg(min)
        .arg(max)
        .arg(step)
        .arg(decimalNumber)
        .arg(value);
}

FilterNumericRange FilterNumericRange::make(ImageAdjustmentMode mode, double max, double step,
                                            int decimalNumber, double value) {
    FilterNumericRange r;
    r.min = 0;
    r.max = max;
    r.step = step;
    r.decimalNumber = decimalNumber;
    r.value = value;
    r.mode = mode;
    return r;
}

ColorMatrixOption FilterNumericRange::colorMatrixOption() const {
    switch (mode) {
        case ImageAdjustmentMode::brightness:
            return ColorMatrixOption::brightness(value);
        case ImageAdjustmentMode::contrast:
            return ColorMatrixOption::contrast(value);
        case ImageAdjustmentMode::saturation:
            return ColorMatrixOption::saturation(value);
    }
    // Reached only when mode holds none of the three values above; the picture is then left
    // unchanged.
    return ColorMatrixOption::identity();
}

int FilterNumericRange::divisionsI() const {
    // A step of 0 would divide by zero, so it gives no divisions.
    if (step <= 0) return 0;
    // Rounded, because a step such as 0.05 has no exact binary form and a quotient just under 40
    // would be cut to 39. Each default range gives 40: 2.0 / 0.05 or 4.0 / 0.1.
    return static_cast<int>(std::lround((max - min) / step));
}

double FilterNumericRange::uValue() const {
    // std::clamp needs an upper bound not below the lower one; the inner max ensures this for a
    // negative max.
    return std::clamp(value, 0.0, std::max(0.0, max));
}

double FilterNumericRange::nValue(double x) const {
    // Rounded as the text with decimalNumber decimals reads back.
    const double rounded = QString::number(x, 'f', std::max(0, decimalNumber)).toDouble();
    // Limited after rounding, so rounding cannot carry the result past max. With two decimals and
    // a max of 2.0, 1.026 gives 1.03 and 2.3 gives 2.0.
    return std::clamp(rounded, 0.0, std::max(0.0, max));
}

FilterNumericRange FilterNumericRange::copyWith(double newValue) const {
    return make(mode, max, step, decimalNumber, newValue);
}

std::vector<FilterNumericRange> defaultFilterRanges() {
    return {
        FilterNumericRange::make(ImageAdjustmentMode::brightness, 2.0, 0.05, 2, 1.0),
        FilterNumericRange::make(ImageAdjustmentMode::contrast, 4.0, 0.1, 1, 1.0),
        FilterNumericRange::make(ImageAdjustmentMode::saturation, 2.0, 0.05, 2, 1.0),
    };
}

}  // namespace qm::model
