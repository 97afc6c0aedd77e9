/*
 * Writes canvas descriptions out as JSON and readable text, and answers whether a background shows
 * anything and whether two geometries match. Calls nest: a geometry writes its background through
 * the background's own toJson and toString, while the template's canvas writes itself. Only
 * PatternCanvasInfoModel is also read back, so its two directions must keep the same keys and
 * codes. Optional values that are missing are written as JSON null, so the set of keys stays the
 * same.
 */
#include "element_model/canvas/canvas_info.h"

#include "foundation/json.h"

namespace qm::model {

namespace {

Json optText(const std::optional<QString>& s) {
    return s ? json::str(*s) : Json(nullptr);
}

}  // namespace

std::optional<Color> CanvasBackground::color() const {
    if (!colorHex) return std::nullopt;
    return ColorJson::fromCallNull(json::str(*colorHex));
}

// Only the field that belongs to the current type counts: type image with a colorHex but no
// imageUrlModel is not real. An image counts as soon as its model is present; nothing is loaded
// here.
bool CanvasBackground::isRealBg() const {
    switch (type) {
        case BackgroundType::bytes:
            return bytes && !bytes->isEmpty();
        case BackgroundType::color:
            return color().has_value();
        case BackgroundType::image:
            return imageUrlModel.has_value();
    }
    return false;
}

Json CanvasBackground::toJson() const {
    Json j = Json::object();
    j["colorHex"] = optText(colorHex);
    j["type"] = json::enumCode<BackgroundType>(type, kBackgroundTypeCodes);
    j["imageUrlModel"] = imageUrlModel ? imageUrlModel->toJson() : Json(nullptr);
    j["bytes"] = Uint8listExt::toBase64JsonCallNull(bytes);
    return j;
}

// Picture bytes appear as their count, never as content; 2048 bytes print as bytes=2048.
QString CanvasBackground::toString() const {
    return QStringLiteral("CanvasBackground: colorHex=%1 type=%2 image=%3 bytes=%4")
        .arg(colorHex.value_or(QStringLiteral("null")))
        .arg(json::enumCode<BackgroundType>(type, kBackgroundTypeCodes))
        .arg(imageUrlModel ? imageUrlModel->imagePath : QStringLiteral("null"))
        .arg(bytes ? QString::number(bytes->size()) : QStringLiteral("null"));
}

CanvasGeometry CanvasGeometry::rectangle(const QSizeF& size) {
    CanvasGeometry g;
    g.width = size.width();
    g.height = size.height();
    g.shapeType = CanvasShape::rectangle;
    return g;
}

// The turn goes back to top whatever it was. An absent bg keeps the current background, so this
// call cannot remove one.
CanvasGeometry CanvasGeometry::copy(const std::optional<CanvasBackground>& bg) const {
    CanvasGeometry g = *this;
    g.quarterTurns = CanvasQuarterTurns::top;
    if (bg) g.background = bg;
    return g;
}

// Width and height are not swapped for a turned canvas: 40 x 30 and 30 x 40 differ whatever their
// quarterTurns.
bool CanvasGeometry::isSame(const CanvasGeometry& o) const {
    return width == o.width && height == o.height && shapeType == o.shapeType;
}

Json CanvasGeometry::toJson() const {
    Json j = Json::object();
    j["width"] = json::real(width);
    j["height"] = json::real(height);
    j["shapeType"] = canvasShapeCode(shapeType);
    j["quarterTurns"] = json::enumCode<CanvasQuarterTurns>(quarterTurns, kCanvasQuarterTurnsCodes);
    j["background"] = background ? background->toJson() : Json(nullptr);
    return j;
}

QString CanvasGeometry::toString() const {
    return QStringLiteral("CanvasBaseGeometry: %1 x %2 shape=%3 turns=%4 background=%5")
        .arg(width)
        .arg(height)
        .arg(canvasShapeCode(shapeType))
        .arg(int(quarterTurns))
        .arg(background ? background->toString() : QStringLiteral("null"));
}

// Matching is by isSame, so an entry that differs only in turn or background counts as contained.
bool CanvasGeometryListExt::containsGeometry(const QList<CanvasGeometry>& list,
                                             const CanvasGeometry& g) {
    for (const auto& e : list) {
        if (e.isSame(g)) return true;
    }
    return false;
}

// The sides are compared as plain numbers because QSizeF's own == is approximate. An absent
// picture and an empty one differ.
bool PatternCanvasInfoModel::operator==(const PatternCanvasInfoModel& o) const {
    return size.width() == o.size.width() && size.height() == o.size.height() &&
           shapeType == o.shapeType && bgImageDate == o.bgImageDate &&
           isPrintBgImage == o.isPrintBgImage;
}

PatternCanvasInfoModel PatternCanvasInfoModel::fromJson(const Json& j) {
    if (!j.is_object()) throw JsonTypeError("canvasInfo", "object");
    PatternCanvasInfoModel m;
    m.size = SizeJson::from(json::at(j, "size"));
    // Both fallbacks are rectangle, the shape PaperShapeTypeConverter::fromSql also gives for an
    // unknown code.
    m.shapeType = json::readEnum<CanvasShape>(j, "shapeType", kCanvasShapeCodes,
                                              CanvasShape::rectangle, CanvasShape::rectangle);
    const Json& bg = json::at(j, "bgImageDate");
    // Decoding is skipped for an absent value, which leaves bgImageDate without a picture.
    if (!json::isAbsent(bg)) m.bgImageDate = Uint8listExt::fromBase64JsonCallNull(bg);
    m.isPrintBgImage = json::readBool(j, "isPrintBgImage", false);
    if (const Json* item = json::readObject(j, "bgItem")) m.bgItem = ShowBgItem::fromJson(*item);
    return m;
}

Json PatternCanvasInfoModel::toJson() const {
    Json j = Json::object();
    j["size"] = SizeJson::json(size);
    // The code is the enumerator's own number: rectangle goes out as 2, which kCanvasShapeCodes
    // turns back into rectangle.
    j["shapeType"] = canvasShapeCode(shapeType);
    j["bgImageDate"] = Uint8listExt::toBase64JsonCallNull(bgImageDate);
    j["isPrintBgImage"] = isPrintBgImage;
    j["bgItem"] = bgItem ? bgItem->toJson() : Json(nullptr);
    return j;
}

QString PatternCanvasInfoModel::toString() const {
    return QStringLiteral("PatternCanvasInfoModel: %1 x %2 shape=%3 bg=%4 printBg=%5 bgItem=%6")
        .arg(size.width())
        .arg(size.height())
        .arg(canvasShapeCode(shapeType))
        .arg(bgImageDate ? QString::number(bgImageDate->size()) : QStringLiteral("null"))
        .arg(isPrintBgImage)
        .arg(bgItem ? QString::number(bgItem->id) : QStringLiteral("null"));
}

}  // namespace qm::model
