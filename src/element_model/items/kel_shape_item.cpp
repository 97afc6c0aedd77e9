/*
 * Converts the stroke, dash and corner settings of a shape to JSON and back, and copies and
 * describes them. Reading is lenient about stroke width and dash pattern, so an odd value there
 * does not stop a payload from loading. Writing puts out all five keys, whatever the shape type
 * uses.
 */
#include "element_model/items/kel_shape_item.h"

namespace qm::model {

// Only a JSON number counts: 2 gives 2.0, while the text "2" gives 0.
double KELShapeItem::strokeWidthFrom(const Json& v) {
    return v.is_number() ? v.get<double>() : 0.0;
}

KELShapeItem KELShapeItem::fromJson(const Json& j) {
    KELShapeItem s;
    s.strokeWidth = strokeWidthFrom(json::at(j, "strokeWidth"));
    s.shapeType = json::readEnum<ShapeType>(j, "shapeType", kShapeTypeCodes, ShapeType::line,
                                            ShapeType::line);
    s.isDash = json::readBool(j, "isDash", false);
    const Json& dash = json::at(j, "dashValues");
    // A text is kept unchecked, even when empty. Null leaves the pattern empty, and any other
    // type, such as the number 3 or the list [1, 1], becomes "1.1".
    if (dash.is_string()) {
        s.dashValues = json::toQString(dash.get_ref<const std::string&>());
    } else if (!dash.is_null()) {
        s.dashValues = QStringLiteral("1.1");
    }
    s.roundedCorner = json::readReal(j, "roundedCorner", -1.0);
    return s;
}

Json KELShapeItem::toJson() const {
    Json j = Json::object();
    j["strokeWidth"] = json::real(strokeWidth);
    j["shapeType"] = json::enumCode<ShapeType>(shapeType, kShapeTypeCodes);
    j["isDash"] = isDash;
    j["dashValues"] = json::toStd(dashValues);
    j["roundedCorner"] = json::real(roundedCorner);
    return j;
}

KELShapeItem KELShapeItem::copyWith(const Changes& c) const {
    KELShapeItem s = *this;
    if (c.strokeWidth) s.strokeWidth = *c.strokeWidth;
    if (c.shapeType) s.shapeType = *c.shapeType;
    if (c.isDash) s.isDash = *c.isDash;
    if (c.dashValues) s.dashValues = *c.dashValues;
    if (c.roundedCorner) s.roundedCorner = *c.roundedCorner;
    return s;
}

QString KELShapeItem::toDebugString() const {
    // The dash text is added after the arg chain so that a "%" in it cannot be taken for a
    // placeholder.
    return QStringLiteral(
               "KELShapeItem(strokeWidth: %1, shapeType: %2, isDash: %3, "
               "roundedCorner: %4, dashValues: ")
               .arg(strokeWidth)
               .arg(static_cast<int>(shapeType))
               .arg(isDash ? QStringLiteral("true") : QStringLiteral("false"))
               .arg(roundedCorner) +
           dashValues + QLatin1Char(')');
}

}  // namespace qm::model
