#pragma once
// Turns a reader's grid into header-keyed rows: picks the header row among the first three,
// makes the headers unique and converts every cell to its text.

#include <QStringList>
#include <optional>
#include <vector>

#include "spreadsheet/readers/parse_budget.h"
#include "spreadsheet/readers/sheet_model.h"

namespace qm::sheets {

namespace ExcelSheetBuilder {

struct SheetData {
    QStringList headers;
    SheetRows rows;
};

SheetData processSheetData(const Grid& grid, ParseBudget& budget);

int determineHeaderRow(const Grid& grid);
QStringList extractHeaders(const GridRow& row);
QStringList makeHeadersUnique(const QStringList& headers);

// The same rows from a grid whose rows come one at a time, in order, each as long as the sheet
// is wide (known only at the end), without the grid ever being held: the first three rows wait
// for the header row to be chosen, every later row is turned into text as it comes.
class SheetStream {
public:
    explicit SheetStream(ParseBudget& budget) : budget_(budget) {}
    // Room for so many rows, cells and characters of text at most, charged now and made once,
    // so that the rows never move while they grow.
    void reserve(std::int64_t rows, std::int64_t cells, std::int64_t chars);
    // Row `index`, above every row given before, its cells ascending by column.
    void addRow(std::int64_t index, GridRow row);
    SheetData finish(std::int64_t width);

private:
    void chooseHeader();
    void store(const GridRow& row);

    ParseBudget& budget_;
    std::vector<std::pair<std::int64_t, GridRow>> first_;  // rows 0 to 2 until the choice
    bool chosen_ = false;
    bool any_ = false;
    std::optional<GridRow> headerRow_;
    SheetData out_;
    std::vector<QString> values_;
    std::int64_t prepaid_ = 0;  // cell and row ends charged by reserve
};

}  // namespace ExcelSheetBuilder

// A grid from dense rows, as the text readers and tests build them.
Grid gridOfRows(const QList<QList<CellValue>>& rows);

}  // namespace qm::sheets
