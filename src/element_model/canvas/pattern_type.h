#pragma once
// The list a template record belongs to, stored as its position.

#include <QString>
#include <array>
#include <cstdint>

namespace qm::model {

enum class PatternType { mine, share, printHistory };

constexpr int patternTypeCode(PatternType t) {
    return static_cast<int>(t);
}

namespace PatternTypeExt {
// Any code that names no list is the user's own.
constexpr PatternType fromJson(std::int64_t code) {
    return code >= 0 && code <= 2 ? static_cast<PatternType>(code) : PatternType::mine;
}
}  // namespace PatternTypeExt

// "PatternType.mine", …
QString toString(PatternType t);

}  // namespace qm::model
