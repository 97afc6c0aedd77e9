/*
 * Turns placed cells into a sparse grid while keeping the memory budget in step with what is held.
 * put sends a cell down one of three paths: to a stream a row at a time, straight into the grid
 * while cells ascend, or into a list that gridOfPlaced sorts at the end. The first step backwards
 * moves the grid into the list for good, or throws when streaming. finish comes last, as some
 * sizes are known only once the whole sheet is in.
 */
#include "spreadsheet/readers/placed_grid.h"

#include <algorithm>

namespace qm::sheets {

// A stable sort leaves cells of one place in arrival order, so the last of such a run is the one
// to keep. Cells (0,1), (0,1) and (2,0) give rowCount 3, width 2 and two stored rows: row 1 has no
// entry.
Grid gridOfPlaced(std::vector<PlacedCell>& cells, ParseBudget& budget) {
    const auto before = [](const PlacedCell& a, const PlacedCell& b) {
        return a.row != b.row ? a.row < b.row : a.col < b.col;
    };
    // Cells come in order in almost every file: sorting is for the rest.
    if (!std::is_sorted(cells.begin(), cells.end(), before))
        std::stable_sort(cells.begin(), cells.end(), before);
    Grid g;
    std::int64_t rows = 0;
    for (size_t i = 0; i < cells.size(); ++i) {
        g.rowCount = std::max(g.rowCount, cells[i].row + 1);
        g.width = std::max(g.width, cells[i].col + 1);
        if (i == 0 || cells[i - 1].row != cells[i].row) ++rows;
    }
    // Each row is a vector of its own: its entry, its block and the allocator's share of it.
    budget.charge(rows * std::int64_t(sizeof(std::pair<std::int64_t, GridRow>) + 32) +
                  std::int64_t(cells.size()) *
                      std::int64_t(sizeof(std::pair<std::int64_t, CellValue>)));
    g.rows.reserve(size_t(rows));
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i + 1 < cells.size() && cells[i + 1].row == cells[i].row &&
            cells[i + 1].col == cells[i].col)
            continue;  // a later cell at the same place wins
        if (g.rows.empty() || g.rows.back().first != cells[i].row) {
            size_t n = 1;
            while (i + n < cells.size() && cells[i + n].row == cells[i].row) ++n;
            g.rows.push_back({cells[i].row, GridRow{g.width, {}}});
            g.rows.back().second.cells.reserve(n);
        }
        g.rows.back().second.cells.emplace_back(cells[i].col, std::move(cells[i].value));
    }
    budget.release(std::int64_t(cells.capacity()) * kPlacedCellCost);
    // clear() would keep the block whose cost was just given back; the swap frees it.
    std::vector<PlacedCell>().swap(cells);
    return g;
}

// Goes by capacity, plus 32 bytes for each row's block, to match what put charged as it grew them:
// spill releases this sum.
std::int64_t gridCost(const Grid& grid) {
    std::int64_t total =
        std::int64_t(grid.rows.capacity()) * std::int64_t(sizeof(std::pair<std::int64_t, GridRow>));
    for (const auto& [r, row] : grid.rows)
        total += 32 + std::int64_t(row.cells.capacity()) *
                          std::int64_t(sizeof(std::pair<std::int64_t, CellValue>));
    return total;
}

bool isEmptyValue(const CellValue& v) {
    if (std::holds_alternative<std::monostate>(v)) return true;
    const auto* s = std::get_if<QString>(&v);
    return s && s->isEmpty();
}

// Differs from isEmptyValue on blank text: a few spaces are not empty and can be placed, yet do
// not count as yielded.
bool isKeptValue(const CellValue& v) {
    if (std::holds_alternative<std::monostate>(v)) return false;
    const auto* s = std::get_if<QString>(&v);
    return !s || !isBlankText(*s);
}

void GridCollector::reportValues() {
    ReadProgress::yielded(unreported_);
    unreported_ = 0;
}

void GridCollector::put(std::int64_t row, std::int64_t col, CellValue v) {
    if (row < 0 || col < 0) return;
    if (!keepEmpty_ && isEmptyValue(v)) return;
    if (row >= maxRows_ || col >= maxColumns_) {
        // Only a cell that holds something is missed.
        if (!isEmptyValue(v)) ++grid_.cellsLeftOut;
        return;
    }
    // Counted a few thousand at a time: the counter is shared between threads.
    if (isKeptValue(v) && ++unreported_ >= 4096) reportValues();
    if (stream_) {
        // A row handed over cannot be reopened. After flushRow there is no current row, so
        // flushed_ stands in for it: with row 5 flushed, another cell in row 5 throws and one in
        // row 6 starts a new row.
        if ((current_ && (row < current_->first || (row == current_->first &&
                                                    col <= current_->second.cells.back().first))) ||
            (!current_ && row <= flushed_))
            throw OutOfOrder{};
        if (!current_ || current_->first != row) {
            if (current_) stream_->addRow(current_->first, std::move(current_->second));
            current_.emplace(row, GridRow{});
            current_->second.cells.reserve(size_t(rowHint_));
        }
        current_->second.cells.emplace_back(col, std::move(v));
        rowHint_ = std::max<std::int64_t>(rowHint_, current_->second.cells.size());
        grid_.width = std::max(grid_.width, col + 1);
        grid_.rowCount = row + 1;
        return;
    }
    if (!unordered_ && inOrder(row, col)) {
        auto& rows = grid_.rows;
        if (rows.empty() || rows.back().first != row) {
            if (!rows.empty())
                rowHint_ = std::max<std::int64_t>(1, rows.back().second.cells.size());
            // Old and new blocks exist together while the rows move, so the new one is charged
            // before the old is released: growing from 64 to 128 rows briefly costs 192.
            if (rows.size() == rows.capacity()) {
                const std::int64_t old = std::int64_t(rows.capacity());
                const std::int64_t want = std::max<std::int64_t>(2 * old, 64);
                budget_.charge(want * kRowCost);
                rows.reserve(size_t(want));
                budget_.release(old * kRowCost);
            }
            // The row's block with the allocator's share of it.
            budget_.charge(32 + rowHint_ * kEntryCost);
            rows.push_back({row, GridRow{}});
            rows.back().second.cells.reserve(size_t(rowHint_));
        }
        auto& cells = rows.back().second.cells;
        // The first row starts with room for 1 cell, then 4, then 8. If it ends with 5 cells, the
        // next row starts with room for 5.
        if (cells.size() == cells.capacity()) {
            const std::int64_t old = std::int64_t(cells.capacity());
            const std::int64_t want = std::max<std::int64_t>(2 * old, 4);
            budget_.charge(want * kEntryCost);
            cells.reserve(size_t(want));
            budget_.release(old * kEntryCost);
        }
        cells.emplace_back(col, std::move(v));
        grid_.width = std::max(grid_.width, col + 1);
        return;
    }
    if (!unordered_) spill();
    growCharged(placed_, budget_);
    placed_.push_back({row, col, std::move(v)});
}

void GridCollector::flushRow() {
    if (!stream_ || !current_) return;
    flushed_ = current_->first;
    stream_->addRow(current_->first, std::move(current_->second));
    current_.reset();
}

// A repeat of the last column is not in order either: it has to reach the list, where the later
// cell replaces the earlier.
bool GridCollector::inOrder(std::int64_t row, std::int64_t col) const {
    if (grid_.rows.empty() || grid_.rows.back().first < row) return true;
    const auto& last = grid_.rows.back();
    return last.first == row && !last.second.cells.empty() && last.second.cells.back().first < col;
}

// Moving the values out leaves the grid's capacities alone, so gridCost still gives what was
// charged. The old cells enter the list before the one that caused the spill, which lets that one
// win at a shared place.
void GridCollector::spill() {
    unordered_ = true;
    std::int64_t n = 0;
    for (const auto& [r, row] : grid_.rows) n += std::int64_t(row.cells.size());
    reserveCharged(placed_, n, budget_);
    for (auto& [r, row] : grid_.rows)
        for (auto& [c, v] : row.cells) placed_.push_back({r, c, std::move(v)});
    budget_.release(gridCost(grid_));
    // Width is worked out again from the list, but cells left out are in no list, so their count
    // must be carried over.
    const std::int64_t leftOut = grid_.cellsLeftOut;
    grid_ = Grid{};
    grid_.cellsLeftOut = leftOut;
}

Grid GridCollector::finish() {
    reportValues();
    const std::int64_t leftOut = grid_.cellsLeftOut;
    Grid g;
    if (stream_) {
        if (current_) stream_->addRow(current_->first, std::move(current_->second));
        current_.reset();
        g = std::move(grid_);
    } else if (unordered_) {
        g = gridOfPlaced(placed_, budget_);
    } else {
        g = std::move(grid_);
        if (!g.rows.empty()) g.rowCount = g.rows.back().first + 1;
        // Any later row may widen the sheet, so lengths are set only now.
        for (auto& [r, row] : g.rows) row.length = g.width;
    }
    g.cellsLeftOut = leftOut;
    grid_ = Grid{};
    return g;
}

}  // namespace qm::sheets
