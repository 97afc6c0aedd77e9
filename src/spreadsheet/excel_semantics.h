#pragma once
// The spreadsheet rules that need no state: which sheet is shown first, how a selection
// changes, where the current row sits among the selected rows, column widths, cell search,
// a bound element's text for a row, and what a template records. Pure functions of values.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "foundation/json.h"
#include "spreadsheet/excel_template_info.h"
#include "spreadsheet/readers/sheet_model.h"

namespace qm::spreadsheet {

// The rows printed and the one whose values fill the canvas (-1 for none).
struct ExcelSelection {
    QList<int> selectedRows;  // ascending, no duplicates
    int currentRow = -1;
    bool operator==(const ExcelSelection&) const = default;
};

// One element as binding recovery sees it.
struct ExcelBindableContent {
    QString id;
    bool bindable = false;  // text, one- or two-dimensional code
    QString content;
};

namespace ExcelSemantics {

// The display name of a cloud file with no name.
QString untitledFileName();

// Index of the first sheet with data rows, else 0; -1 for no sheets.
int firstDataSheet(const QList<sheets::ExcelSheetInfo>& sheets);

// The stored rows that fit, ascending, else every row; the stored current row when kept,
// else the first kept row, or -1 without rows.
ExcelSelection applySheet(int rowCount, std::optional<int> selectedRow,
                          const QList<int>& selectedRows);
// The first selected row at or after `row`, else the last one, else -1.
int nearestSelectedRow(const QList<int>& selectedRows, int row);
ExcelSelection toggleRowSelection(int row, int rowCount, const ExcelSelection& selection);
ExcelSelection selectAllRows(int currentRow, int rowCount);
// The position of the current row among the selected rows; 0 when it is not there.
int selectedRowInFiltered(const ExcelSelection& selection, int rowCount);
// The row a template's reference makes current on a sheet of n rows.
int resolveTemplateRow(const ExcelTemplateInfo& info, int n);

// Estimated pixel width of a text, by UTF-16 code unit.
double estimateTextWidth(const QString& text);
QList<double> columnWidths(std::optional<double> availableWidth, const QStringList& columns,
                           const sheets::ExcelSheetInfo& sheet);
bool isCellMatched(const QString& column, const QString& searchText, int row,
                   const sheets::ExcelSheetInfo& sheet);

// The cell under `column`, else under `originColumn` when that cell is missing; none when
// neither exists or the row is outside the sheet. An empty cell is a value.
std::optional<QString> cellValue(const sheets::ExcelSheetInfo& sheet, int row,
                                 const QString& column, const QString& originColumn = {});
// What a bound element shows for the row: "column: value" or the bare value.
QString boundText(const sheets::ExcelSheetInfo& sheet, int row, const ExcelBinding& binding);

// New bindings for bindable elements without one whose content starts with "column:".
QList<ExcelBinding> bindingsFromContents(const QList<ExcelBindableContent>& elements,
                                         const QStringList& columns,
                                         const QList<ExcelBinding>& existing);

// Contains "/" or "\": a cloud storage path a template can refer to.
bool isUsableUrl(const QString& url);
// Whether a template records the spreadsheet at all.
bool hasPersistableExcel(const QString& fileId, const QString& fileUrl, int rowCount);

// What the template reference is built from.
struct TemplateSource {
    QString fileId;
    QString fileUrl;
    QString fileName;
    QString filePath;
    QString sheetName;
    QString sheetDisplayName;
    int rowCount = 0;
    ExcelSelection selection;
    QStringList boundColumns;
};
std::optional<ExcelTemplateInfo> buildTemplateInfo(const TemplateSource& s);
// element id -> {"excelDataItem": {...}}; empty unless the spreadsheet is recorded.
Json buildBindingsJson(const QList<ExcelBinding>& bindings, const QString& fileId,
                       const QString& fileUrl, int rowCount, const QString& sheetName);

}  // namespace ExcelSemantics

}  // namespace qm::spreadsheet
