#pragma once
// Lines and outlines.

#include <QString>
#include <array>
#include <optional>

#include "foundation/json.h"

namespace qm::model {

enum class ShapeType {
    line = 0,
    rectangle = 1,
    roundedRectangle = 2,
    circle = 3,
    ellipse = 4,
    triangle = 5
};

inline constexpr std::array<json::EnumCode<ShapeType>, 6> kShapeTypeCodes{{
    {ShapeType::line, 0},
    {ShapeType::rectangle, 1},
    {ShapeType::roundedRectangle, 2},
    {ShapeType::circle, 3},
    {ShapeType::ellipse, 4},
    {ShapeType::triangle, 5},
}};

struct KELShapeItem {
    double strokeWidth = 0;
    ShapeType shapeType = ShapeType::line;
    bool isDash = false;
    QString dashValues;  // comma-separated lengths, "1,1,1,1"
    double roundedCorner = -1.0;

    bool operator==(const KELShapeItem&) const = default;

    // strokeWidth and dashValues never fail: anything but a number is width 0, and a dash
    // pattern that is neither null nor a text is "1.1".
    static KELShapeItem fromJson(const Json& j);
    Json toJson() const;

    struct Changes {
        std::optional<double> strokeWidth;
        std::optional<ShapeType> shapeType;
        std::optional<bool> isDash;
        std::optional<QString> dashValues;
        std::optional<double> roundedCorner;
    };
    KELShapeItem copyWith(const Changes& c) const;

    QString toDebugString() const;

    static double strokeWidthFrom(const Json& v);
};

}  // namespace qm::model
