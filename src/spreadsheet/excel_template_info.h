#pragma once
// What a template records of its spreadsheet: the file, sheet, rows and columns at the root
// ("excelItem") and which element shows which column (each element's "excelDataItem").

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "compat/pattern_model.h"
#include "foundation/json.h"

namespace qm::spreadsheet {

// A sheet or column name as stored: {"originName", "displayName"}, or a plain value.
namespace ExcelField {
// {"originName": name, "displayName": shown, or name when shown is empty}.
Json json(const QString& name, const QString& shown = {});
// The origin name when it has text, else the display name; a plain value's text.
QString name(const Json& v);
// Of an object only; empty for plain values.
QString originName(const Json& v);
QString displayName(const Json& v);
}  // namespace ExcelField

// One element bound to one column.
struct ExcelBinding {
    QString drawItemId;
    QString columnName;        // as shown
    QString originColumnName;  // the source name when it differs from the shown one
    bool showColumnName = true;

    bool operator==(const ExcelBinding&) const = default;

    // Absent texts are empty, an absent flag true; a value of another kind fails.
    static ExcelBinding fromJson(const Json& j);
    Json toJson() const;
};

struct ExcelTemplateInfo {
    QString fileId;
    QString filePath;  // the cloud file's storage path or address
    QString fileName;  // not stored: the last "/" part of filePath
    QString sheetName;
    QString sheetDisplayName;
    std::int64_t selectedRow = 0;  // position of the current row among selectedRows
    QList<std::int64_t> selectedRows;
    QStringList selectedColumns;

    bool operator==(const ExcelTemplateInfo&) const = default;

    bool isNotEmpty() const;

    // JsonTypeError when "filePath" is not text, "selectedRow" not a number (or beyond 64
    // bits) or either list not a list.
    static ExcelTemplateInfo fromProJson(const Json& j);
    Json toProJson() const;

    // None for a value that is not an object or a cell without a usable name; JsonTypeError
    // for a "showCellName" that is not a flag.
    static std::optional<ExcelBinding> bindingFromExcelDataItem(const Json& value,
                                                                const QString& drawItemId);
};

// The spreadsheet view of a template document.
namespace PatternModelExcelExt {
// The bindings of the document in map order; entries without a usable cell are left out.
QList<ExcelBinding> excelBindingList(const model::PatternModel& m);
// None when the document has no spreadsheet selection.
std::optional<ExcelTemplateInfo> excelTemplateInfo(const model::PatternModel& m);
}  // namespace PatternModelExcelExt

}  // namespace qm::spreadsheet
