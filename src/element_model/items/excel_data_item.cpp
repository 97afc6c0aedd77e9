/*
 * Reads and writes a spreadsheet binding as JSON. ExcelDataItem::fromJson passes the sheetName and
 * cellName objects through requireObject to ExcelFieldModel::fromJson, so the objects must be
 * there while the names inside them may be absent.
 */
#include "element_model/items/excel_data_item.h"

namespace qm::model {

namespace {

const Json& requireObject(const Json& j, std::string_view key) {
    const Json* obj = json::readObject(j, key);
    // Turns a null result into an exception that names the key, so a caller never gets a half-read
    // binding.
    if (!obj) throw JsonTypeError(std::string(key), "an object");
    return *obj;
}

}  // namespace

ExcelFieldModel ExcelFieldModel::fromJson(const Json& j) {
    ExcelFieldModel m;
    m.originName = json::readString(j, "originName", QString());
    m.displayName = json::readString(j, "displayName", QString());
    return m;
}

Json ExcelFieldModel::toJson() const {
    Json j = Json::object();
    j["originName"] = json::toStd(originName);
    j["displayName"] = json::toStd(displayName);
    return j;
}

ExcelDataItem ExcelDataItem::fromJson(const Json& j) {
    ExcelDataItem e;
    e.fileId = json::requireString(j, "fileId");
    e.sheetName = ExcelFieldModel::fromJson(requireObject(j, "sheetName"));
    e.cellName = ExcelFieldModel::fromJson(requireObject(j, "cellName"));
    // Optional, unlike the three fields above; the fallback matches the member's default.
    e.showCellName = json::readBool(j, "showCellName", true);
    return e;
}

Json ExcelDataItem::toJson() const {
    Json j = Json::object();
    j["fileId"] = json::toStd(fileId);
    j["sheetName"] = sheetName.toJson();
    j["cellName"] = cellName.toJson();
    j["showCellName"] = showCellName;
    return j;
}

QString ExcelDataItem::toDebugString() const {
    // The multi-argument arg fills all placeholders in one pass, so a sheet name containing %1 is
    // printed as it is.
    return QStringLiteral(
               "ExcelDataItem(fileId: %1, sheetName: %2/%3, cellName: %4/%5, "
               "showCellName: %6)")
        .arg(fileId, sheetName.originName, sheetName.displayName, cellName.originName,
             cellName.displayName, showCellName ? QStringLiteral("true") : QStringLiteral("false"));
}

}  // namespace qm::model
