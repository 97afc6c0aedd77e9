/*
 * Reads, writes, copies and describes the text payload, and settles how its font is stored.
 * Reading takes the font paths and the font reference as two separate fields and does not
 * reconcile them. Writing does: it first puts out all keys in order, then lets the reference, or a
 * lone font address, decide what the two font keys hold. The payload in memory is left as it was,
 * so after a write it can differ from what was stored.
 */
#include "element_model/items/kel_text_item.h"

#include "element_model/fonts/font_upload_policy.h"

namespace qm::model {

// Items that are not texts, and empty texts, are skipped rather than failing the list: ["a.ttf",
// 3, ""] gives just "a.ttf". An empty list is never returned, so a caller needs to test only for
// none.
std::optional<QStringList> fontPathsFromJson(const Json& v) {
    if (!v.is_array()) return std::nullopt;
    QStringList paths;
    for (const Json& item : v) {
        if (!item.is_string()) continue;
        const std::string& s = item.get_ref<const std::string&>();
        if (!s.empty()) paths << json::toQString(s);
    }
    if (paths.isEmpty()) return std::nullopt;
    return paths;
}

KELTextItem KELTextItem::fromJson(const Json& j) {
    KELTextItem t;
    t.content = json::readString(j, "content", QString());
    t.alignment = AlignmentJson::from(json::at(j, "alignment"));
    const Json& style = json::at(j, "textStyle");
    // A missing or malformed style falls back to the default one as a whole.
    t.textStyle = style.is_object() ? TextStyle::fromJson(style) : TextStyle::defaultStyle();
    t.fontPaths = fontPathsFromJson(json::at(j, "fontPaths"));
    t.fontRef = KelFontRef::tryParse(json::at(j, "fontRef"));
    t.leading = json::readReal(j, "leading", 0);
    t.lineHeight = json::readReal(j, "lineHeight", 0);
    t.singleCharPerLine = json::readBool(j, "singleCharPerLine", false);
    // Legacy is passed for both fallbacks, so a payload without a mode keeps the legacy
    // calculation.
    t.sizeCalcMode = json::readEnum<TextCalcMode>(j, "sizeCalcMode", kTextCalcModeCodes,
                                                  TextCalcMode::legacy, TextCalcMode::legacy);
    t.textOrientation =
        json::readEnum<TextOrientation>(j, "textOrientation", kTextOrientationCodes,
                                        TextOrientation::horizontal, TextOrientation::horizontal);
    t.arcDegree = json::readReal(j, "arcDegree", 0);
    if (const Json* e = json::readObject(j, "excelDataItem")) {
        t.excelDataItem = ExcelDataItem::fromJson(*e);
    }
    return t;
}

Json KELTextItem::toJson() const {
    Json j = Json::object();
    j["content"] = json::toStd(content);
    j["alignment"] = OffsetJson::json(alignment);
    j["textStyle"] = textStyle.toJson();
    // Both font keys are written here even when they hold null, because this fixes their place
    // before "leading". The normalisation below then overwrites or erases them; a key first added
    // there would land at the end.
    if (fontPaths) {
        Json list = Json::array();
        for (const QString& p : *fontPaths) list.push_back(json::toStd(p));
        j["fontPaths"] = std::move(list);
    } else {
        j["fontPaths"] = nullptr;
    }
    j["fontRef"] = fontRef ? fontRef->toJson() : Json(nullptr);
    j["leading"] = json::real(leading);
    j["lineHeight"] = json::real(lineHeight);
    j["singleCharPerLine"] = singleCharPerLine;
    j["sizeCalcMode"] = json::enumCode<TextCalcMode>(sizeCalcMode, kTextCalcModeCodes);
    j["textOrientation"] = json::enumCode<TextOrientation>(textOrientation, kTextOrientationCodes);
    j["arcDegree"] = json::real(arcDegree);
    // Unlike the font keys, this one stays in the output as null when there is no item.
    j["excelDataItem"] = excelDataItem ? excelDataItem->toJson() : Json(nullptr);

    // Font normalisation: replacing a key keeps its place, removing it drops it.
    const bool noPaths = !fontPaths || fontPaths->isEmpty();
    // Without a reference, only a single path that is a font address is upgraded. One plain file
    // name, or two and more paths, stay as they are in "fontPaths".
    if (!fontRef) {
        if (fontPaths && fontPaths->size() == 1 &&
            FontUploadPolicy::isFontUrl(fontPaths->first())) {
            const QString& address = fontPaths->first();
            // An address ending in "/a.ttf" gives "a.ttf", used as both file name and display
            // name. An address without a last segment gives "font", so cloud() is not handed an
            // empty file name, on which it would throw.
            const QString fileName = legacyCloudFileName(address);
            j["fontRef"] = KelFontRef::cloud(fileName, fileName, address).toJson();
            j["fontPaths"] = Json::array({json::toStd(address)});
            return j;
        }
        // None and an empty list are stored alike, with the key left out.
        if (noPaths) j.erase("fontPaths");
        j.erase("fontRef");
        return j;
    }
    // With a reference present its source decides about the paths, and the list held in memory
    // matters only for an unknown source.
    switch (fontRef->source) {
        case KelFontSource::upload:
            // An upload is found by its reference alone, so paths are dropped even when the
            // payload has some.
            j.erase("fontPaths");
            break;
        case KelFontSource::cloud:
            // The stored list becomes exactly the reference's address, whatever fontPaths held.
            // The fields are public, so a cloud reference built without the factory may lack an
            // address; then the key goes.
            if (fontRef->url) {
                j["fontPaths"] = Json::array({json::toStd(*fontRef->url)});
            } else {
                j.erase("fontPaths");
            }
            break;
        case KelFontSource::unknown:
            // An unknown source says nothing about the paths, so a list with entries is kept
            // beside the reference.
            if (noPaths) j.erase("fontPaths");
            break;
    }
    j["fontRef"] = fontRef->toJson();
    return j;
}

KELTextItem KELTextItem::copyWith(const Changes& c) const {
    KELTextItem t = *this;
    if (c.content) t.content = *c.content;
    if (c.alignment) t.alignment = *c.alignment;
    if (c.textStyle) t.textStyle = *c.textStyle;
    // These two fields can themselves be none. A plain optional could not tell "leave it" from
    // "set it to none", so their changes come wrapped in a FieldUpdate.
    applyFieldUpdate(t.fontPaths, c.fontPaths);
    applyFieldUpdate(t.fontRef, c.fontRef);
    if (c.lineHeight) t.lineHeight = *c.lineHeight;
    if (c.sizeCalcMode) t.sizeCalcMode = *c.sizeCalcMode;
    return t;
}

QString KELTextItem::toDebugString() const {
    const auto b = [](bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); };
    QStringList f;
    f << QStringLiteral("content: ") + content
      << QStringLiteral("alignment: (%1, %2)").arg(alignment.x).arg(alignment.y)
      << QStringLiteral("textStyle: ") + textStyle.toDebugString()
      << QStringLiteral("fontPaths: ") +
             (fontPaths
                  ? QLatin1Char('[') + fontPaths->join(QStringLiteral(", ")) + QLatin1Char(']')
                  : QStringLiteral("null"))
      << QStringLiteral("fontRef: ") + (fontRef ? fontRef->toDebugString() : QStringLiteral("null"))
      << QStringLiteral("leading: %1").arg(leading)
      << QStringLiteral("lineHeight: %1").arg(lineHeight)
      << QStringLiteral("singleCharPerLine: ") + b(singleCharPerLine)
      << QStringLiteral("sizeCalcMode: %1").arg(static_cast<int>(sizeCalcMode))
      << QStringLiteral("textOrientation: %1").arg(static_cast<int>(textOrientation))
      << QStringLiteral("arcDegree: %1").arg(arcDegree)
      << QStringLiteral("excelDataItem: ") +
             (excelDataItem ? excelDataItem->toDebugString() : QStringLiteral("null"));
    return QStringLiteral("KELTextItem(") + f.join(QStringLiteral(", ")) + QLatin1Char(')');
}

}  // namespace qm::model
