/*
 * Converts the settings of a barcode to and from JSON, copies them with changes and prints them
 * for logs. Enums pass through their code tables in both directions and fall back to the member
 * defaults when read. The serial and spreadsheet payloads are optional and are handled by their
 * own types.
 */
#include "element_model/items/kel_code_item.h"

namespace qm::model {

int codeEncodingTypeValue(CodeEncodingType t) {
    return static_cast<int>(json::enumCode<CodeEncodingType>(t, kCodeEncodingTypeValues));
}

// Any symbology not named here counts as one-dimensional, so a new two-dimensional one has to be
// added to this test as well as to the enum and its table.
bool isTwoDimensional(CodeEncodingType t) {
    return t == CodeEncodingType::qrCode || t == CodeEncodingType::pdf417 ||
           t == CodeEncodingType::dataMatrix || t == CodeEncodingType::aztec;
}

CodeEncodingType CodeEncodingTypeJson::from(const Json& v) {
    // A stored 4 gives code128. A stored 99 passes this check but matches no table row, so it ends
    // as qrCode too.
    if (!v.is_number_integer()) return CodeEncodingType::qrCode;
    return json::enumFromValue<CodeEncodingType>(
        v, kCodeEncodingTypeValues, CodeEncodingType::qrCode, CodeEncodingType::qrCode);
}

KELCodeItem KELCodeItem::fromJson(const Json& j) {
    KELCodeItem c;
    c.textPosition = json::readEnum<PTextPosition>(j, "textPosition", kPTextPositionCodes,
                                                   PTextPosition::bottom, PTextPosition::bottom);
    // Read through its own function rather than readEnum, so that the integer-only rule applies.
    c.barCodeType = CodeEncodingTypeJson::from(json::at(j, "barCodeType"));
    c.contentType = json::readEnum<CodeContentType>(j, "contentType", kCodeContentTypeCodes,
                                                    CodeContentType::fixed, CodeContentType::fixed);
    c.textAlignment =
        json::readEnum<CodeTextAlignment>(j, "textAlignment", kCodeTextAlignmentCodes,
                                          CodeTextAlignment::center, CodeTextAlignment::center);
    // Read whenever it is present, whatever contentType says, so a fixed code can still carry a
    // serial payload.
    if (const Json* s = json::readObject(j, "serialNumberItem")) {
        c.serialNumberItem = KELSerialNumberItem::fromJson(*s);
    }
    if (const Json* e = json::readObject(j, "excelDataItem")) {
        c.excelDataItem = ExcelDataItem::fromJson(*e);
    }
    return c;
}

Json KELCodeItem::toJson() const {
    Json j = Json::object();
    j["textPosition"] = json::enumCode<PTextPosition>(textPosition, kPTextPositionCodes);
    j["barCodeType"] = codeEncodingTypeValue(barCodeType);
    j["contentType"] = json::enumCode<CodeContentType>(contentType, kCodeContentTypeCodes);
    j["textAlignment"] = json::enumCode<CodeTextAlignment>(textAlignment, kCodeTextAlignmentCodes);
    // The key is written even without a payload, as null, so the set of keys stays the same.
    j["serialNumberItem"] = serialNumberItem ? serialNumberItem->toJson() : Json(nullptr);
    j["excelDataItem"] = excelDataItem ? excelDataItem->toJson() : Json(nullptr);
    return j;
}

KELCodeItem KELCodeItem::copyWith(const Changes& c) const {
    KELCodeItem k = *this;
    if (c.textPosition) k.textPosition = *c.textPosition;
    if (c.barCodeType) k.barCodeType = *c.barCodeType;
    if (c.contentType) k.contentType = *c.contentType;
    if (c.textAlignment) k.textAlignment = *c.textAlignment;
    // The one field here that a copy can also clear; the four above can only be kept or replaced.
    applyFieldUpdate(k.serialNumberItem, c.serialNumberItem);
    return k;
}

QString KELCodeItem::toDebugString() const {
    // The payload texts are appended after the arg calls, so a %1 inside them is not taken for a
    // placeholder.
    return QStringLiteral(
               "KELCodeItem(textPosition: %1, barCodeType: %2, contentType: %3, "
               "textAlignment: %4, serialNumberItem: ")
               .arg(static_cast<int>(textPosition))
               .arg(codeEncodingTypeValue(barCodeType))
               .arg(static_cast<int>(contentType))
               .arg(static_cast<int>(textAlignment)) +
           (serialNumberItem ? serialNumberItem->toDebugString() : QStringLiteral("null")) +
           QStringLiteral(", excelDataItem: ") +
           (excelDataItem ? excelDataItem->toDebugString() : QStringLiteral("null")) +
           QLatin1Char(')');
}

}  // namespace qm::model
