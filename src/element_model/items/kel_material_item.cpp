/*
 * Turns a catalogue picture into JSON and back, as an object or as text, and makes copies that
 * carry its loaded bytes. The text pair only dumps and parses around toJson and fromJson, so a new
 * key belongs in those two. Loaded bytes stay out of the JSON: an item read back has none until a
 * copy is given them.
 */
#include "element_model/items/kel_material_item.h"

namespace qm::model {

// An item and its copy with freshly loaded bytes compare equal, so == cannot tell whether the
// picture has been loaded.
bool KELMaterialItem::operator==(const KELMaterialItem& o) const {
    return id == o.id && name == o.name && imagePath == o.imagePath && typeId == o.typeId &&
           width == o.width && height == o.height;
}

KELMaterialItem KELMaterialItem::fromJson(const Json& j) {
    KELMaterialItem m;
    m.id = json::readInt(j, "id", 0);
    m.name = json::readString(j, "name", QString());
    m.imagePath = json::requireString(j, "imagePath");
    m.typeId = json::requireInt(j, "typeId");
    m.width = json::readReal(j, "width", 0);
    m.height = json::readReal(j, "height", 0);
    m.format = json::readEnum<KELMaterialFormat>(j, "format", kKELMaterialFormatCodes,
                                                 KELMaterialFormat::svg, KELMaterialFormat::svg);
    return m;
}

Json KELMaterialItem::toJson() const {
    Json j = Json::object();
    j["id"] = id;
    j["name"] = json::toStd(name);
    j["imagePath"] = json::toStd(imagePath);
    j["typeId"] = typeId;
    j["width"] = json::real(width);
    j["height"] = json::real(height);
    j["format"] = json::enumCode<KELMaterialFormat>(format, kKELMaterialFormatCodes);
    return j;
}

QByteArray KELMaterialItem::toJsonStr() const {
    return json::dump(toJson());
}

KELMaterialItem KELMaterialItem::fromJsonStr(const QByteArray& text) {
    const Json j = json::parse(text);
    // Text such as [1] or 5 parses without error; this check rejects it before fromJson looks for
    // keys.
    if (!j.is_object()) throw FormatError("material text is not a JSON object");
    return fromJson(j);
}

KELMaterialItem KELMaterialItem::copyWith(const Changes& c) const {
    KELMaterialItem m = *this;
    // No value means keep, so a copy can replace the bytes but not take them away.
    if (c.svgOriginalBytes) m.svgOriginalBytes = *c.svgOriginalBytes;
    return m;
}

QString KELMaterialItem::toDebugString() const {
    // name and imagePath are joined on after the arg chain: inside it, a "%3" in a name would be
    // filled in by a later arg call.
    return QStringLiteral(
               "KELMaterialItem(id: %1, typeId: %2, width: %3, height: %4, "
               "format: %5, bytes: %6, name: ")
               .arg(id)
               .arg(typeId)
               .arg(width)
               .arg(height)
               .arg(static_cast<int>(format))
               .arg(svgOriginalBytes ? QString::number(svgOriginalBytes->size())
                                     : QStringLiteral("null")) +
           name + QStringLiteral(", imagePath: ") + imagePath + QLatin1Char(')');
}

}  // namespace qm::model
