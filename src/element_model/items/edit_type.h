#pragma once

#include <array>

#include "foundation/json.h"

namespace qm::model {

// The element kind; the stored integer codes are not declaration positions.
enum class EditType {
    def,
    text,
    oneCode,
    twoCode,
    serialNumber,
    date,
    shape,
    excel,
    decal,
    picture,
    border,
    table,
    scan,
    multipleBox,
    debugMarkBoxTl,
    debugMarkBoxTr,
    debugMarkBoxBl,
    debugMarkBoxBr,
};

inline constexpr std::array<json::EnumCode<EditType>, 18> kEditTypeCodes{{
    {EditType::def, -1},
    {EditType::text, 0},
    {EditType::oneCode, 1},
    {EditType::twoCode, 2},
    {EditType::serialNumber, 3},
    {EditType::date, 4},
    {EditType::shape, 5},
    {EditType::excel, 6},
    {EditType::decal, 7},
    {EditType::picture, 8},
    {EditType::border, 9},
    {EditType::table, 10},
    {EditType::scan, 11},
    {EditType::multipleBox, 12},
    {EditType::debugMarkBoxTl, 100},
    {EditType::debugMarkBoxTr, 200},
    {EditType::debugMarkBoxBl, 300},
    {EditType::debugMarkBoxBr, 400},
}};

int editTypeCode(EditType t);

constexpr bool isCode(EditType t) {
    return t == EditType::oneCode || t == EditType::twoCode;
}
constexpr bool isMaterial(EditType t) {
    return t == EditType::decal || t == EditType::border;
}

namespace EditTypeJson {
// Only an integer that equals a code names a kind; anything else is text.
EditType from(const Json& v);
}  // namespace EditTypeJson

// How an element may be resized.
enum class ScaleMode { equal = 0, widthOnly = 1, heightOnly = 2, nonEqual = 3 };

inline constexpr std::array<json::EnumCode<ScaleMode>, 4> kScaleModeCodes{{
    {ScaleMode::equal, 0},
    {ScaleMode::widthOnly, 1},
    {ScaleMode::heightOnly, 2},
    {ScaleMode::nonEqual, 3},
}};

// Names one dimension of a size in the resize rules; never stored.
enum class SizeValueType { width, height };

}  // namespace qm::model
