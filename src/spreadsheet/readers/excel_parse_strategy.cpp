#include "spreadsheet/readers/excel_parse_strategy.h"

#include "spreadsheet/readers/excel_sheet_builder.h"

namespace qm::sheets {

ExcelSheetInfo sheetOf(const QString& name, const Grid& grid, ParseBudget& budget) {
    ExcelSheetBuilder::SheetData data = ExcelSheetBuilder::processSheetData(grid, budget);
    ExcelSheetInfo info;
    info.name = name;
    info.headers = std::move(data.headers);
    info.rows = std::move(data.rows);
    info.rowCount = grid.rowCount;
    info.cellsLeftOut = grid.cellsLeftOut;
    return info;
}

}  // namespace qm::sheets
