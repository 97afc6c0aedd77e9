#pragma once
// The descriptor of one tunable parameter of an algorithm, through which views read and
// change it.

#include <QString>
#include <cstddef>
#include <optional>

#include "foundation/json.h"

namespace rj::dithers {

struct DitherParams {
    QString name;  // developer label; views show their own caption
    QString key;   // matched by setParams
    double maxValue = 0;
    double minValue = 0;
    double defaultValue = 0;
    double currentValue = 0;
    std::optional<double> step;

    DitherParams copyWith(double newCurrentValue) const;
    qm::Json toJson() const;
    QString toString() const;
    std::size_t hash() const;
    // Reals by numeric equality, so a NaN is never equal.
    bool operator==(const DitherParams&) const = default;
};

}  // namespace rj::dithers
