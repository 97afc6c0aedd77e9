/*
 * Converts a label background to and from a JSON object, and stores that object as the text of a
 * database column. toSql and fromSql go through toJson and fromJson, so a change to the keys or
 * checks there also changes what stored columns mean.
 */
#include "element_model/canvas/show_bg_item.h"

namespace qm::model {

ShowBgItem ShowBgItem::fromJson(const Json& j) {
    if (!j.is_object()) throw JsonTypeError("bgItem", "an object");
    ShowBgItem b;
    b.colorHex = json::readOptString(j, "colorHex");
    b.type = json::readEnum<BackgroundType>(j, "type", kBackgroundTypeCodes, BackgroundType::color,
                                            BackgroundType::color);
    b.id = json::requireInt(j, "id");
    b.title = json::requireString(j, "title");
    b.thumbnail = json::requireString(j, "thumbnail");
    if (const Json* img = json::readObject(j, "labelBackgroundImage"))
        b.labelBackgroundImage = ImageUrlModel::fromJson(*img);
    return b;
}

Json ShowBgItem::toJson() const {
    Json j = Json::object();
    // An absent colour is written as null instead of being left out, as is an absent image below,
    // so the object has the same six keys whatever is set.
    j["colorHex"] = colorHex ? Json(json::toStd(*colorHex)) : Json();
    j["type"] = json::enumCode<BackgroundType>(type, kBackgroundTypeCodes);
    j["id"] = id;
    j["title"] = json::toStd(title);
    j["thumbnail"] = json::toStd(thumbnail);
    j["labelBackgroundImage"] = labelBackgroundImage ? labelBackgroundImage->toJson() : Json();
    return j;
}

namespace ShowBgItemConverter {

std::optional<QByteArray> toSql(const std::optional<ShowBgItem>& item) {
    if (!item) return std::nullopt;
    return json::dump(item->toJson());
}

std::optional<ShowBgItem> fromSql(const std::optional<QByteArray>& text) {
    // Empty text is not valid JSON, so it has to be caught before the parse.
    if (!text || text->isEmpty()) return std::nullopt;
    const Json j = json::parse(*text);
    if (!j.is_object()) throw FormatError("background is not a JSON object");
    return ShowBgItem::fromJson(j);
}

}  // namespace ShowBgItemConverter

}  // namespace qm::model
