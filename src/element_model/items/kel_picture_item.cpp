/*
 * Stores a placed picture as a JSON object with one key, whose value the edit and filter model
 * reads and writes itself.
 */
#include "element_model/items/kel_picture_item.h"

namespace qm::model {

KELPictureItem KELPictureItem::fromJson(const Json& j) {
    const Json* model = json::readObject(j, "imageModel");
    if (!model) throw JsonTypeError("imageModel", "an object");
    return KELPictureItem{EditAndFilterModel::fromJson(*model)};
}

Json KELPictureItem::toJson() const {
    Json j = Json::object();
    j["imageModel"] = imageModel.toJson();
    return j;
}

KELPictureItem KELPictureItem::copyWith(const Changes& c) const {
    // The model is replaced whole; to change one part of it, pass a changed copy of the model.
    return c.imageModel ? KELPictureItem{*c.imageModel} : *this;
}

QString KELPictureItem::toDebugString() const {
    return QStringLiteral("KELPictureItem(") + imageModel.toDebugString() + QLatin1Char(')');
}

}  // namespace qm::model
