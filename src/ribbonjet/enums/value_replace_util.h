#pragma once

#include "ribbonjet/enums/enum_names.h"

namespace rj::enums {

// The byte substitution a model's outgoing data needs; unknown marks one this build cannot
// apply, so such a model is never driven.
enum class ValueReplaceUtil { standard, unknown };

inline constexpr std::array<EnumName<ValueReplaceUtil>, 2> kValueReplaceUtilNames{{
    {ValueReplaceUtil::standard, "standard"},
    {ValueReplaceUtil::unknown, "unknown"},
}};

namespace ValueReplaceUtilExt {
inline QString name(ValueReplaceUtil t) {
    return nameOf(kValueReplaceUtilNames, t);
}
// Only "standard" is known; any other name reads as unknown.
inline ValueReplaceUtil fromName(QStringView name) {
    return name == QLatin1String("standard") ? ValueReplaceUtil::standard
                                             : ValueReplaceUtil::unknown;
}
}  // namespace ValueReplaceUtilExt

}  // namespace rj::enums
