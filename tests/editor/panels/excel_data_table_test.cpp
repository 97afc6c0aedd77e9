// The spreadsheet data table's grid: cell colours by selection, current row and search, the
// header's ticks and tooltips, what clicks report, and a sheet of 100,000 rows.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <numeric>

#include "editor/panels/excel/excel_data_table_model.h"
#include "editor/panels/excel/excel_data_table_view.h"
#include "l10n/translate_keys.h"
#include "support/widget_app.h"

using qm::panels::ExcelDataTableModel;
using qm::panels::ExcelDataTableView;

namespace {

// Tests the grid in two layers. The model is asked directly, through its item roles, for colours,
// ticks and tooltips; the view is driven with mouse events, and signal spies record what it
// reports. Column 0 of the model holds the row ticks, so a sheet column c is model column c + 1
// throughout. In the view tests the model is declared before the view and so outlives it, and the
// view is sized and shown before a click is aimed, because the click positions come from its
// laid-out geometry.
const bool kAppForExcelDataTableTest = (qm::test::widgetApp(), true);

// Each cell names its own place, such as r3c1 for row 3, column 1, so a wrong row or column shows
// in the text itself.
QList<QStringList> rowsOf(int n, int columns) {
    QList<QStringList> rows;
    rows.reserve(n);
    for (int i = 0; i < n; ++i) {
        QStringList r;
        for (int c = 0; c < columns; ++c) r << QStringLiteral("r%1c%2").arg(i).arg(c);
        rows << r;
    }
    return rows;
}

// Takes a sheet column and adds one to step over the tick column.
QColor fg(const ExcelDataTableModel& m, int row, int column) {
    return m.index(row, column + 1).data(Qt::ForegroundRole).value<QColor>();
}

TEST(ExcelDataTableModel, CellColoursFollowSelectionCurrentRowAndSearch) {
    ExcelDataTableModel m;
    // The last row is one cell short on purpose, to reach the case of a missing cell.
    m.setSheet({"Name", "Size"},
               {{"Box one", "12"}, {"small BOX", "7"}, {"crate", "box-9"}, {"bag", ""}, {"Tin"}});
    m.setSelection({0, 2, 3}, 2);
    // Matching ignores case and the spaces around the search text. Taken literally, " Box " would
    // match none of these cells.
    m.setSearchText(QStringLiteral(" Box "));
    const QColor red(Qt::red), green = QColor::fromRgba(0xFF00CC55);
    const QColor black = QColor::fromRgba(0xFF1A1A1A), grey = QColor::fromRgba(0xFF808080);
    struct Case {
        int row, column;
        QColor want;
    };
    // The order of precedence is a match first, then the current row, then selected or not. Cell
    // (2, 0) is green as part of the current row, while its neighbour "box-9" is red.
    const Case cases[] = {
        {0, 0, red},                  // selected, matched
        {0, 1, black},                // selected
        {1, 0, red},                  // unselected, matched in upper case
        {1, 1, grey},                 // unselected
        {2, 0, green},                // current
        {2, 1, red},                  // current but matched: red wins
        {3, 0, black}, {4, 1, grey},  // a missing cell is empty, unselected
    };
    for (const Case& c : cases)
        EXPECT_EQ(fg(m, c.row, c.column), c.want) << c.row << "," << c.column;
    // Row backgrounds: green at 8 % for the current row, light grey at 35 % for unselected.
    const QColor currentBg = m.index(2, 1).data(Qt::BackgroundRole).value<QColor>();
    // rgb() leaves the alpha out, so the tint and its strength are checked apart.
    EXPECT_EQ(currentBg.rgb(), QColor::fromRgba(0xFF00CC55).rgb());
    // The tolerance leaves room for rounding: an alpha held in 8 bits would be 20 / 255, about
    // 0.078.
    EXPECT_NEAR(currentBg.alphaF(), 0.08, 0.005);
    const QColor unselectedBg = m.index(1, 0).data(Qt::BackgroundRole).value<QColor>();
    EXPECT_EQ(unselectedBg.rgb(), QColor::fromRgba(0xFFF5F5F5).rgb());
    EXPECT_NEAR(unselectedBg.alphaF(), 0.35, 0.005);
    // A selected row that is not current gives no background at all, which leaves the view's own.
    EXPECT_FALSE(m.index(0, 1).data(Qt::BackgroundRole).isValid());
    // Tick cells.
    EXPECT_TRUE(m.index(0, 0).data(ExcelDataTableModel::TickRole).toBool());
    EXPECT_FALSE(m.index(1, 0).data(ExcelDataTableModel::TickRole).toBool());
    EXPECT_EQ(m.index(4, 2).data().toString(), QString());

    // Spaces alone match nothing; rows are never hidden by a search.
    m.setSearchText(QStringLiteral("   "));
    EXPECT_EQ(fg(m, 0, 0), black);
    EXPECT_EQ(m.rowCount(), 5);
}

TEST(ExcelDataTableModel, HeaderTicksAndTheSelectAllTooltip) {
    ExcelDataTableModel m;
    m.setSheet({"A", "B", "C"}, rowsOf(3, 3));
    // Section 0 is the select-all tick; sheet column i is section i + 1.
    const auto tick = [&](int s) {
        return m.headerData(s, Qt::Horizontal, ExcelDataTableModel::TickRole).toBool();
    };
    const auto tip = [&] { return m.headerData(0, Qt::Horizontal, Qt::ToolTipRole).toString(); };
    const QString selectAll = qm::l10n::translate(QStringLiteral("Select all rows and columns"));
    const QString deselectAll =
        qm::l10n::translate(QStringLiteral("Deselect all rows and columns"));
    struct Case {
        QList<int> rows;
        QStringList choice;
        bool all;
        QList<bool> columnTicks;
    };
    // Select-all is ticked when all rows and all columns are. The second case lacks a row and the
    // third a column; the third also gives its choice out of order, since columns are matched by
    // name.
    const Case cases[] = {
        {{0, 1, 2}, {"A", "B", "C"}, true, {true, true, true}},
        {{0, 1}, {"A", "B", "C"}, false, {true, true, true}},
        {{0, 1, 2}, {"C", "A"}, false, {true, false, true}},
        {{}, {}, false, {false, false, false}},
    };
    for (const Case& c : cases) {
        // An empty list has no first row, so value() falls back to -1, meaning no current row.
        m.setSelection(c.rows, c.rows.value(0, -1));
        m.setColumnChoice(c.choice);
        EXPECT_EQ(tick(0), c.all);
        EXPECT_EQ(tip(), c.all ? deselectAll : selectAll);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(tick(i + 1), c.columnTicks[i]) << i;
    }
    EXPECT_EQ(m.headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), "B");
}

TEST(ExcelDataTableView, ClicksReportTicksRowsColumnsAndSelectAll) {
    ExcelDataTableModel m;
    m.setSheet({"Name", "Price"}, rowsOf(20, 2));
    m.setSelection({0, 1, 2}, 0);
    ExcelDataTableView v;
    v.setTableModel(&m);
    v.resize(600, 400);
    v.setColumnWidths({150, 120});
    v.show();
    QSignalSpy ticks(&v, &ExcelDataTableView::rowTickClicked);
    QSignalSpy rows(&v, &ExcelDataTableView::rowClicked);
    QSignalSpy columns(&v, &ExcelDataTableView::columnClicked);
    QSignalSpy all(&v, &ExcelDataTableView::selectAllClicked);

    // The widths passed in are for the sheet's columns; the tick column in front keeps its own 56.
    EXPECT_EQ(v.columnWidth(0), 56);
    EXPECT_EQ(v.columnWidth(1), 150);
    EXPECT_EQ(v.columnWidth(2), 120);
    EXPECT_EQ(v.rowHeight(7), 32);
    EXPECT_EQ(v.horizontalHeader()->height(), 34);

    // The same kind of click means different things by column: in column 0 it reports a tick,
    // elsewhere a row.
    QTest::mouseClick(v.viewport(), Qt::LeftButton, {}, v.visualRect(m.index(3, 0)).center());
    QTest::mouseClick(v.viewport(), Qt::LeftButton, {}, v.visualRect(m.index(5, 2)).center());
    auto* header = v.horizontalHeader();
    // The header is 34 high, so y = 17 is its middle. The next click, at x = 20, falls within the
    // 56 wide tick section and means select all.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(2) + 10, 17));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(20, 17));
    // One signal for each click: the tick click did not also report its row, nor the select-all
    // click a column.
    ASSERT_EQ(ticks.size(), 1);
    EXPECT_EQ(ticks[0][0].toInt(), 3);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][0].toInt(), 5);
    ASSERT_EQ(columns.size(), 1);
    EXPECT_EQ(columns[0][0].toString(), "Price");
    EXPECT_EQ(all.size(), 1);
}

TEST(ExcelDataTableView, ALeftButtonDragScrollsAndIsNoClick) {
    ExcelDataTableModel m;
    // Eight columns of 150 and 300 rows of 32 are far larger than the 500 by 400 view, so there is
    // room to scroll both ways.
    m.setSheet({"A", "B", "C", "D", "E", "F", "G", "H"}, rowsOf(300, 8));
    m.setSelection({0, 1, 2}, 0);
    ExcelDataTableView v;
    v.setTableModel(&m);
    v.resize(500, 400);
    v.setColumnWidths(QList<double>(8, 150));
    v.show();
    QCoreApplication::processEvents();
    QSignalSpy rows(&v, &ExcelDataTableView::rowClicked);
    const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
        // As in Qt's own events, a move names no button as its cause; the button held down goes in
        // the separate held argument.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, at, v.viewport()->mapToGlobal(at), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(v.viewport(), &e);
    };
    struct Case {
        QPoint start;     // scroll position before the press
        QPoint move;      // pointer movement while held
        QPoint scrolled;  // scroll position after the release
        bool click;
    };
    const int slop = QApplication::startDragDistance();
    const Case cases[] = {
        {{0, 0}, {-120, -300}, {120, 300}, false},  // up and left shows later rows and columns
        {{200, 600}, {80, 100}, {120, 500}, false},
        {{0, 0}, {40, 40}, {0, 0}, false},  // dragged against the top: no scroll, still no click
        {{0, 100}, {slop / 2, 0}, {0, 100}, true},  // within the slop it stays a click
    };
    for (const Case& c : cases) {
        v.horizontalScrollBar()->setValue(c.start.x());
        v.verticalScrollBar()->setValue(c.start.y());
        rows.clear();
        // The pressed row is chosen from the scroll position so that it is in view: at 600 it is
        // 600 / 32 + 4 = 22, whose top lies 104 below the viewport's.
        const QPoint at = v.visualRect(m.index(c.start.y() / 32 + 4, 2)).center();
        send(QEvent::MouseButtonPress, at, Qt::LeftButton);
        // In steps, as a real pointer moves.
        for (int i = 1; i <= 4; ++i) send(QEvent::MouseMove, at + c.move * i / 4, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, at + c.move, Qt::NoButton);
        // The content follows the pointer, so the end is start minus move, clamped to the range:
        // (200, 600) moved by (80, 100) ends at (120, 500).
        EXPECT_EQ(QPoint(v.horizontalScrollBar()->value(), v.verticalScrollBar()->value()),
                  c.scrolled)
            << c.move.x() << "," << c.move.y();
        EXPECT_EQ(rows.size(), c.click ? 1 : 0) << c.move.x() << "," << c.move.y();
    }
}

TEST(ExcelDataTableView, AHundredThousandRowsScrollToTheLastRow) {
    ExcelDataTableModel m;
    m.setSheet({"ID", "Name", "City", "Note"}, rowsOf(100000, 4));
    QList<int> all(100000);
    std::iota(all.begin(), all.end(), 0);
    m.setSelection(all, 0);
    ExcelDataTableView v;
    v.setTableModel(&m);
    v.resize(800, 500);
    v.setColumnWidths({100, 160, 160, 200});
    v.show();
    EXPECT_EQ(v.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(v.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    v.scrollToBottom();
    QCoreApplication::processEvents();
    // Two pixels above the bottom edge lies within the lowest row shown.
    const int last = v.rowAt(v.viewport()->height() - 2);
    EXPECT_EQ(last, 99999);
    // The range is counted in pixels, not rows: 100,000 rows of 32 make 3,200,000, less the part
    // that is in view.
    EXPECT_EQ(v.verticalScrollBar()->maximum() + v.viewport()->height(), 100000 * 32);
    EXPECT_EQ(m.index(last, 1).data().toString(), "r99999c0");
}

}  // namespace
