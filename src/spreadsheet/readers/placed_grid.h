#pragma once
// Cells gathered in document order by the readers of sparse sheets, and the grid they make.

#include <optional>
#include <vector>

#include "spreadsheet/readers/excel_sheet_builder.h"
#include "spreadsheet/readers/parse_budget.h"
#include "spreadsheet/readers/sheet_model.h"

namespace qm::sheets {

struct PlacedCell {
    std::int64_t row, col;
    CellValue value;
};

// A cell that holds nothing: none, or empty text. Only a cell that holds something is
// counted as lost when it lies past a sheet's last row or column.
bool isEmptyValue(const CellValue& v);
// A value a sheet keeps: not empty, and text that is not all blanks. What the readers yield
// (ReadProgress::yielded) counts only these.
bool isKeptValue(const CellValue& v);

// The most a worksheet holds: row 1048576 and column XFD.
constexpr std::int64_t kSheetMaxRows = 1'048'576;
constexpr std::int64_t kSheetMaxColumns = 16'384;

// What one placed cell costs, and the most cells a reader may gather at once.
constexpr std::int64_t kPlacedCellCost = std::int64_t(sizeof(PlacedCell));

// The grid of the cells: rows up to the highest placed row, each as long as the highest
// placed column; a later cell at the same place wins. Charges the grid before it is built and
// gives back what the list held.
Grid gridOfPlaced(std::vector<PlacedCell>& cells, ParseBudget& budget);

// What a grid's rows and cells hold, as charged when they were made.
std::int64_t gridCost(const Grid& grid);

// Gathers a reader's cells into a grid, charging as it goes. Cells nearly always come row by
// row and column by column: those go straight into the grid, with no list to sort. At the
// first one out of order every cell so far moves to a list sorted at the end, where a later
// cell at the same place wins. Cells past the row or column limit are counted, not kept.
class GridCollector {
public:
    GridCollector(ParseBudget& budget, std::int64_t maxRows, std::int64_t maxColumns,
                  bool keepEmpty)
        : budget_(budget), maxRows_(maxRows), maxColumns_(maxColumns), keepEmpty_(keepEmpty) {}

    // Hands each row to `stream` once the next one starts, holding one row at a time: the
    // grid finish gives has the sheet's shape but no rows. A cell out of order then throws
    // OutOfOrder, and the caller reads the part again without a stream.
    struct OutOfOrder {};
    void streamTo(ExcelSheetBuilder::SheetStream* stream) { stream_ = stream; }
    // Hands the row being streamed over now, rather than when the next one starts: its
    // cells may point into text that is about to go. Later cells go to later rows.
    void flushRow();

    // Cells in negative rows or columns are no cells. Each value kept counts as yielded, a
    // few thousand at a time and the rest at finish.
    void put(std::int64_t row, std::int64_t col, CellValue v);
    std::int64_t& leftOut() { return grid_.cellsLeftOut; }
    // Rows up to the highest row placed, each as long as the highest column placed.
    Grid finish();

    using Entry = std::pair<std::int64_t, CellValue>;
    static constexpr std::int64_t kRowCost = std::int64_t(sizeof(std::pair<std::int64_t, GridRow>));
    static constexpr std::int64_t kEntryCost = std::int64_t(sizeof(Entry));

private:
    bool inOrder(std::int64_t row, std::int64_t col) const;
    void spill();
    // The values kept since the last report, as yielded.
    void reportValues();

    ParseBudget& budget_;
    std::int64_t maxRows_, maxColumns_;
    bool keepEmpty_;
    Grid grid_;
    std::vector<PlacedCell> placed_;
    bool unordered_ = false;
    std::int64_t rowHint_ = 1;  // room for a new row's cells: the last row's count
    ExcelSheetBuilder::SheetStream* stream_ = nullptr;
    std::optional<std::pair<std::int64_t, GridRow>> current_;  // the row being streamed
    std::int64_t flushed_ = -1;                                // the last row handed over
    std::int64_t unreported_ = 0;  // values kept, not yet counted as yielded
};

}  // namespace qm::sheets
