#pragma once
// Turns a reader's grid into header-keyed rows: picks the header row among the first three,
// makes the headers unique and converts every cell to its text.

#include <QStringList>

#include "spreadsheet/readers/parse_budget.h"
#include "spreadsheet/readers/sheet_model.h"

namespace qm::sheets {

namespace ExcelSheetBuilder {

struct SheetData {
    QStringList headers;
    QList<QStringList> rows;
};

SheetData processSheetData(const Grid& grid, ParseBudget& budget);

int determineHeaderRow(const Grid& grid);
QStringList extractHeaders(const GridRow& row);
QStringList makeHeadersUnique(const QStringList& headers);

}  // namespace ExcelSheetBuilder

// A grid from dense rows, as the text readers and tests build them.
Grid gridOfRows(const QList<QList<CellValue>>& rows);

}  // namespace qm::sheets
