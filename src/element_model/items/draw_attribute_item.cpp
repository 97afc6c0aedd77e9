/*
 * Converts a label element to and from JSON, makes changed copies of it and prints it for
 * debugging. The common fields are handled one by one, while the seven optional payloads go
 * through small templates that treat a missing payload alike for each type. Reading does not check
 * that the payloads present match the edit type. A new field has to be added by hand to the
 * reading, writing, copying and printing code, since nothing ties these lists together.
 */
#include "element_model/items/draw_attribute_item.h"

#include <QStringList>

#include "foundation/ids.h"

namespace qm::model {

namespace {

template <class P>
std::optional<P> readPayload(const Json& j, const char* key) {
    const Json* obj = json::readObject(j, key);
    if (!obj) return std::nullopt;
    return P::fromJson(*obj);
}

// An absent payload is written as null, so its key is in the output either way.
template <class P>
Json writePayload(const std::optional<P>& p) {
    return p ? p->toJson() : Json(nullptr);
}

// Presence decides, not the value: a change holding false or 0 is applied, and an empty one leaves
// the field alone.
template <class T>
void take(T& field, const std::optional<T>& v) {
    if (v) field = *v;
}

// Needed for fields that are optional themselves, where the overload above cannot deduce one T
// from both arguments. An empty change means "keep", so a payload can be replaced this way but not
// cleared.
template <class T>
void take(std::optional<T>& field, const std::optional<T>& v) {
    if (v) field = *v;
}

}  // namespace

// Keeps a string id as it is, even an empty one. Any other value, such as a number or null, is not
// converted but replaced by a newly generated id, so code that must find the element again has to
// use the id from the result.
QString stringIdFromJson(const Json& v) {
    if (v.is_string()) return json::toQString(v.get_ref<const std::string&>());
    return ids::timeMicrosId();
}

DrawAttributeItem DrawAttributeItem::fromJson(const Json& j) {
    DrawAttributeItem e;
    e.id = stringIdFromJson(json::at(j, "id"));
    e.editType = EditTypeJson::from(json::at(j, "editType"));
    e.isShow = json::readBool(j, "isShow", true);
    e.selected = json::readBool(j, "selected", false);
    e.locked = json::readBool(j, "locked", false);
    e.scaleMode = json::readEnum<ScaleMode>(j, "scaleMode", kScaleModeCodes, ScaleMode::nonEqual,
                                            ScaleMode::nonEqual);
    e.size = SizeJson::from(json::at(j, "size"));
    e.origin = OffsetJson::from(json::at(j, "origin"));
    e.angle = json::readReal(j, "angle", 0);
    e.color = ColorJson::from(json::at(j, "color"));
    e.reverseWrite = json::readBool(j, "reverseWrite", false);
    e.textItem = readPayload<KELTextItem>(j, "textItem");
    e.codeItem = readPayload<KELCodeItem>(j, "codeItem");
    e.dateItem = readPayload<KELDateItem>(j, "dateItem");
    e.shapeItem = readPayload<KELShapeItem>(j, "shapeItem");
    e.pictureItem = readPayload<KELPictureItem>(j, "pictureItem");
    e.materialItem = readPayload<KELMaterialItem>(j, "materialItem");
    e.serialNumberItem = readPayload<KELSerialNumberItem>(j, "serialNumberItem");
    return e;
}

// Leaves out isShow and selected, so an element written here and read back has them at the
// reader's defaults, true and false.
Json DrawAttributeItem::toJson() const {
    Json j = Json::object();
    // Room for every key: a growing object copies its members, pictures included.
    j.get_ref<Json::object_t&>().reserve(16);
    // Sixteen keys follow, as many as were reserved. Raise that number along with any added key,
    // or the object may have to grow and copy after all.
    j["id"] = json::toStd(id);
    j["editType"] = editTypeCode(editType);
    j["locked"] = locked;
    // Writes the enumerator's own integer, while reading goes through kScaleModeCodes, so the
    // enumerator values and that table have to agree.
    j["scaleMode"] = static_cast<int>(scaleMode);
    j["size"] = SizeJson::json(size);
    j["origin"] = OffsetJson::json(origin);
    j["angle"] = json::real(angle);
    j["color"] = json::toStd(ZNColor::znHexU(color));
    j["reverseWrite"] = reverseWrite;
    j["textItem"] = writePayload(textItem);
    j["codeItem"] = writePayload(codeItem);
    j["dateItem"] = writePayload(dateItem);
    j["shapeItem"] = writePayload(shapeItem);
    j["pictureItem"] = writePayload(pictureItem);
    j["materialItem"] = writePayload(materialItem);
    j["serialNumberItem"] = writePayload(serialNumberItem);
    return j;
}

// Starts from a full copy and lays the given changes over it, leaving this element untouched. The
// id is copied too, so a duplicate meant to stand beside the original needs a new id in the
// changes.
DrawAttributeItem DrawAttributeItem::copyWith(const Changes& c) const {
    DrawAttributeItem e = *this;
    take(e.id, c.id);
    take(e.editType, c.editType);
    take(e.isShow, c.isShow);
    take(e.selected, c.selected);
    take(e.locked, c.locked);
    take(e.scaleMode, c.scaleMode);
    take(e.size, c.size);
    take(e.origin, c.origin);
    take(e.angle, c.angle);
    take(e.color, c.color);
    take(e.reverseWrite, c.reverseWrite);
    take(e.textItem, c.textItem);
    take(e.codeItem, c.codeItem);
    take(e.dateItem, c.dateItem);
    take(e.shapeItem, c.shapeItem);
    take(e.pictureItem, c.pictureItem);
    take(e.materialItem, c.materialItem);
    take(e.serialNumberItem, c.serialNumberItem);
    return e;
}

// Builds an element that starts selected but not shown, with a fresh id on each call. Size,
// origin, angle and payloads stay as the default constructor leaves them.
DrawAttributeItem DrawAttributeItem::defMultipleBox() {
    DrawAttributeItem e;
    e.id = ids::uuidV4();
    e.editType = EditType::multipleBox;
    e.isShow = false;
    e.selected = true;
    e.locked = false;
    e.scaleMode = ScaleMode::nonEqual;
    e.color = Color::white();
    return e;
}

QString DrawAttributeItem::toDebugString() const {
    QStringList lines;
    lines << QStringLiteral("DrawAttributeItem(") << QStringLiteral("  id: %1").arg(id)
          << QStringLiteral("  editType: %1").arg(editTypeCode(editType))
          << QStringLiteral("  isShow: %1").arg(isShow)
          << QStringLiteral("  selected: %1").arg(selected)
          << QStringLiteral("  locked: %1").arg(locked)
          << QStringLiteral("  scaleMode: %1").arg(static_cast<int>(scaleMode))
          << QStringLiteral("  size: %1 x %2").arg(size.width()).arg(size.height())
          << QStringLiteral("  origin: (%1, %2)").arg(origin.x()).arg(origin.y())
          << QStringLiteral("  angle: %1").arg(angle)
          << QStringLiteral("  color: %1").arg(ZNColor::znHexU(color))
          << QStringLiteral("  reverseWrite: %1").arg(reverseWrite);
    // A generic lambda, because the payload types differ and only need a toDebugString(). The
    // payload's text is appended with + and not passed through arg(), so percent markers inside it
    // are never taken for placeholders.
    auto payload = [&](const char* name, const auto& p) {
        lines << QStringLiteral("  %1: ").arg(QLatin1String(name)) +
                     (p ? p->toDebugString() : QStringLiteral("null"));
    };
    payload("textItem", textItem);
    payload("codeItem", codeItem);
    payload("dateItem", dateItem);
    payload("shapeItem", shapeItem);
    payload("pictureItem", pictureItem);
    payload("materialItem", materialItem);
    payload("serialNumberItem", serialNumberItem);
    lines << QStringLiteral(")");
    return lines.join(QLatin1Char('\n'));
}

}  // namespace qm::model
