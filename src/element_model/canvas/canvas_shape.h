#pragma once
// The label's outline and its stored integer form.

#include <array>
#include <cstdint>

#include "foundation/json.h"

namespace qm::model {

enum class CanvasShape { none, circle, rectangle };

inline constexpr std::array<json::EnumCode<CanvasShape>, 3> kCanvasShapeCodes{{
    {CanvasShape::none, 0},
    {CanvasShape::circle, 1},
    {CanvasShape::rectangle, 2},
}};

constexpr int canvasShapeCode(CanvasShape s) {
    return static_cast<int>(s);
}

// The database column form: a code that names no shape reads as a rectangle.
namespace PaperShapeTypeConverter {
constexpr std::int64_t toSql(CanvasShape s) {
    return canvasShapeCode(s);
}
constexpr CanvasShape fromSql(std::int64_t code) {
    for (const auto& e : kCanvasShapeCodes) {
        if (e.code == code) return e.value;
    }
    return CanvasShape::rectangle;
}
}  // namespace PaperShapeTypeConverter

}  // namespace qm::model
