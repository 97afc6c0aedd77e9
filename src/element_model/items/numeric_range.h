#pragma once
// Slider ranges of the picture adjustments and the colour matrix each one yields.

#include <QString>
#include <vector>

#include "element_model/pictures/color_matrix_option.h"
#include "foundation/image_box_fit.h"

namespace qm::model {

struct NumericRange {
    double min = 0;
    double max = 0;
    double step = 0;
    int decimalNumber = 0;
    double value = 0;

    bool operator==(const NumericRange&) const = default;
    QString toString() const;
};

struct FilterNumericRange : NumericRange {
    ImageAdjustmentMode mode = ImageAdjustmentMode::brightness;

    static FilterNumericRange make(ImageAdjustmentMode mode, double max, double step,
                                   int decimalNumber, double value);

    ColorMatrixOption colorMatrixOption() const;
    int divisionsI() const;
    double uValue() const;
    double nValue(double x) const;
    FilterNumericRange nNumericRange(double x) const { return copyWith(nValue(x)); }
    FilterNumericRange copyWith(double newValue) const;

    bool operator==(const FilterNumericRange&) const = default;
};

// Brightness, contrast and saturation at their neutral values, in that order.
std::vector<FilterNumericRange> defaultFilterRanges();

}  // namespace qm::model
