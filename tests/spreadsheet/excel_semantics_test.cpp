/*
 * Checks the spreadsheet rules that work on plain values, with no tab, canvas or file: which rows
 * are selected and which is current, what text a bound cell gives, how wide columns are, and what
 * is recorded in a template. Most tests are tables of inputs and expected results run through one
 * ExcelSemantics function. Row numbers count from 0 without the header, and a current row of -1
 * means there is none. A template stores its row as a position within the selection, so
 * buildTemplateInfo and resolveTemplateRow must agree on that.
 */
#include "spreadsheet/excel_semantics.h"

#include <gtest/gtest.h>

using namespace qm;
using namespace qm::spreadsheet;

namespace {

// The row count is taken from s.rows after the move, because the parameter may already be empty by
// then.
sheets::ExcelSheetInfo sheetOf(QStringList headers, QList<QStringList> rows) {
    sheets::ExcelSheetInfo s;
    s.name = QStringLiteral("Sheet1");
    s.headers = std::move(headers);
    s.rows = std::move(rows);
    s.rowCount = s.rows.size();
    return s;
}

struct ToggleCase {
    const char* name;
    QList<int> rows;
    int current;
    int toggle;
    QList<int> wantRows;
    int wantCurrent;
};

// Removing the current row moves to the next kept row, or to the last one if none follows: from
// {2, 5, 9}, dropping 5 gives 9, and from {2, 9}, dropping 9 gives 2. An added row is put in
// sorted place and becomes current. The sheet has 12 rows, so 20 is outside.
TEST(ExcelSemanticsTest, TogglesRowsByTheNearestRule) {
    const ToggleCase cases[] = {
        {"current in the middle goes to the next", {2, 5, 9}, 5, 5, {2, 9}, 9},
        {"current at the end goes to the last", {2, 9}, 9, 9, {2}, 2},
        {"the only row leaves none", {4}, 4, 4, {}, -1},
        {"another row keeps the current", {2, 9}, 9, 2, {9}, 9},
        {"an added row becomes current", {2, 9}, 9, 7, {2, 7, 9}, 7},
        {"a row outside changes nothing", {2, 9}, 9, 20, {2, 9}, 9},
        {"a negative row changes nothing", {2, 9}, 2, -1, {2, 9}, 2},
    };
    for (const auto& c : cases) {
        const ExcelSelection got =
            ExcelSemantics::toggleRowSelection(c.toggle, 12, ExcelSelection{c.rows, c.current});
        EXPECT_EQ(got, (ExcelSelection{c.wantRows, c.wantCurrent})) << c.name;
    }
}

// Stored rows may come from a longer sheet: with 10 rows, {12, 8, 3} loses 12 and is sorted to {3,
// 8}. The current row must be one of the kept rows, so 8 stays while 5 falls back to 3.
TEST(ExcelSemanticsTest, AppliesAStoredSelectionToASheet) {
    struct Case {
        const char* name;
        int rowCount;
        std::optional<int> row;
        QList<int> stored;
        QList<int> wantRows;
        int wantCurrent;
    } cases[] = {
        {"none stored selects every row", 3, std::nullopt, {}, {0, 1, 2}, 0},
        {"stored rows that fit, sorted", 10, 8, {12, 8, 3}, {3, 8}, 8},
        {"a current row not kept falls to the first", 10, 5, {3, 8}, {3, 8}, 3},
        {"no rows", 0, 0, {1}, {}, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExcelSemantics::applySheet(c.rowCount, c.row, c.stored),
                  (ExcelSelection{c.wantRows, c.wantCurrent}))
            << c.name;
    }
    EXPECT_EQ(ExcelSemantics::selectAllRows(-1, 12).selectedRows.size(), 12);
    EXPECT_EQ(ExcelSemantics::selectAllRows(-1, 12).currentRow, 0);
    EXPECT_EQ(ExcelSemantics::selectAllRows(5, 12).currentRow, 5);
    EXPECT_EQ(ExcelSemantics::selectAllRows(3, 0), (ExcelSelection{{}, -1}));
    // The result is the place of the current row in the selection, not the row itself: 8 is at
    // index 1 of {3, 8, 12}. Without a current row it is 0.
    EXPECT_EQ(ExcelSemantics::selectedRowInFiltered({{3, 8, 12}, 8}, 20), 1);
    EXPECT_EQ(ExcelSemantics::selectedRowInFiltered({{3, 8, 12}, -1}, 20), 0);
}

TEST(ExcelSemanticsTest, ShowsTheFirstSheetWithRows) {
    const auto empty = sheetOf({"A"}, {});
    const auto full = sheetOf({"A"}, {{"1"}});
    // The answer is an index into the list. When no sheet has rows the first is still shown, and
    // -1 is left for an empty list.
    struct Case {
        QList<sheets::ExcelSheetInfo> sheets;
        int want;
    } cases[] = {{{}, -1}, {{empty, full, full}, 1}, {{empty, empty}, 0}, {{full, empty}, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ExcelSemantics::firstDataSheet(c.sheets), c.want) << c.sheets.size();
    // The first sheet without rows: no selection and no current row.
    EXPECT_EQ(ExcelSemantics::applySheet(0, std::nullopt, {}), (ExcelSelection{{}, -1}));
}

// The order of the attempts matters, because a small number can be both a position and a row.
// Positions win: 1 in {3, 8, 12} gives row 8, not row 1. Only a number past the last position is
// tried as a row, and then it must belong to the selection if there is one, so 5 with {3, 8} gives
// 3 although the sheet has a row 5.
TEST(ExcelSemanticsTest, ResolvesTheTemplateRow) {
    struct Case {
        std::int64_t selectedRow;
        QList<std::int64_t> rows;
        int n;
        int want;
    } cases[] = {
        {1, {3, 8, 12}, 20, 8},  // a position in the selection
        {1, {}, 20, 1},          // no selection: the row itself
        {40, {3, 8}, 20, 3},     // outside: the first valid row
        {40, {}, 20, 0},         // outside, nothing valid
        {8, {3, 8}, 20, 8},      // beyond the positions but a valid row
        {5, {3, 8}, 20, 3},      // neither: the first valid row
        {1, {30, 8, 2}, 20, 8},  // invalid rows dropped, the rest sorted
    };
    for (const auto& c : cases) {
        ExcelTemplateInfo info;
        info.selectedRow = c.selectedRow;
        info.selectedRows = c.rows;
        EXPECT_EQ(ExcelSemantics::resolveTemplateRow(info, c.n), c.want)
            << c.selectedRow << " of " << c.rows.size();
    }
}

TEST(ExcelSemanticsTest, EstimatesColumnWidths) {
    // Width is counted per character by script: 8 for each Latin letter, then 14, 12, 13 and 11
    // for the Chinese, Arabic, Devanagari and Hebrew ones, 66 in all.
    EXPECT_EQ(ExcelSemantics::estimateTextWidth(""), 0);
    EXPECT_EQ(ExcelSemantics::estimateTextWidth(QStringLiteral("ab\u4e2d\u0627\u0905\u05d0")),
              8 + 8 + 14 + 12 + 13 + 11);

    // A column is as wide as its widest text, header included, plus 50. Here "abc" gives 24 + 50 =
    // 74; below, the ten-character header beats its cell with 140 + 50 = 190.
    const auto ids = sheetOf({"ID"}, {{"1"}, {"abc"}, {"22"}});
    EXPECT_EQ(ExcelSemantics::columnWidths(std::nullopt, {"ID"}, ids), (QList<double>{74}));

    const QString chinese(10, QChar(0x4e2d));
    const auto wide = sheetOf({chinese}, {{"x"}});
    EXPECT_EQ(ExcelSemantics::columnWidths(std::nullopt, {chinese}, wide), (QList<double>{190}));

    // 300 text units + 50: capped only with four or more columns.
    const QString w300(300 / 8 + 1, QChar('x'));  // 304
    const auto four = sheetOf({w300, "b", "c", "d"}, {{"", "", "", ""}});
    EXPECT_EQ(ExcelSemantics::columnWidths(std::nullopt, four.headers, four)[0], 300);
    const auto one = sheetOf({w300}, {{""}});
    EXPECT_EQ(ExcelSemantics::columnWidths(std::nullopt, one.headers, one)[0], 354);

    const QString w50(50 / 8 + 0, QChar('x'));  // 6 chars: 48 + 50 = 98
    const auto two = sheetOf({w50, w50}, {{"", ""}});
    // With a given total width the columns are stretched or shrunk to fill it: two of 98 become
    // 150 each in 300, and 49 each in 98.
    EXPECT_EQ(ExcelSemantics::columnWidths(300.0, two.headers, two), (QList<double>{150, 150}));
    EXPECT_EQ(ExcelSemantics::columnWidths(98.0, two.headers, two), (QList<double>{49, 49}));
    EXPECT_TRUE(ExcelSemantics::columnWidths(100.0, {}, two).isEmpty());
}

TEST(ExcelSemanticsTest, ReadsCellsWithTheOriginFallback) {
    const auto s = sheetOf({"Name", "price_raw"}, {{"Alice", "12.5"}, {"", "3"}});
    // The origin column is used only when the sheet has no column of the shown name. Price is not
    // a header here, so its value comes from price_raw while the label stays "Price". For the
    // third binding Name exists, so its empty cell in row 1 gives "" and not the 3 from price_raw.
    ExcelBinding name{"e1", "Name", {}, true};
    ExcelBinding price{"e2", "Price", "price_raw", true};
    ExcelBinding bare{"e3", "Name", "price_raw", false};
    struct Case {
        const ExcelBinding* b;
        int row;
        const char* want;
    } cases[] = {
        {&name, 0, "Name: Alice"}, {&price, 0, "Price: 12.5"},
        {&bare, 0, "Alice"},       {&bare, 1, ""},  // an empty cell is a value: no fallback
        {&name, 1, "Name: "},                       // nothing after the colon
        {&name, 2, "Name: "},                       // outside the rows
        {&name, -1, "Name: "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExcelSemantics::boundText(s, c.row, *c.b), QString::fromUtf8(c.want))
            << c.b->columnName.toStdString() << " row " << c.row;
    }
    EXPECT_EQ(ExcelSemantics::cellValue(s, 0, "Missing"), std::nullopt);
}

TEST(ExcelSemanticsTest, MatchesCellsBySearchText) {
    const auto s = sheetOf({"A"}, {{"xabcx"}, {"def"}});
    // The search text is trimmed and compared without regard to case, anywhere in the cell. Blank
    // text matches nothing, and so does a row or column the sheet doesn't have.
    EXPECT_TRUE(ExcelSemantics::isCellMatched("A", " ABC ", 0, s));
    EXPECT_FALSE(ExcelSemantics::isCellMatched("A", "   ", 0, s));
    EXPECT_FALSE(ExcelSemantics::isCellMatched("A", "abc", 1, s));
    EXPECT_FALSE(ExcelSemantics::isCellMatched("A", "abc", 5, s));
    EXPECT_FALSE(ExcelSemantics::isCellMatched("B", "abc", 0, s));
}

TEST(ExcelSemanticsTest, RecoversBindingsFromContents) {
    // Only text whose part before the colon is a column name gives a binding, with or without a
    // space after the colon. Element e is left out by its false flag, and f because it already has
    // a binding, which is not repeated in the result.
    const QList<ExcelBindableContent> elements{
        {"a", true, "Name: Alice"}, {"b", true, "Price:3"},    {"c", true, ":Name"},
        {"d", true, "Other: x"},    {"e", false, "Name: Bob"}, {"f", true, "Name: kept"},
    };
    const QList<ExcelBinding> existing{{"f", "Price", {}, false}};
    const auto made = ExcelSemantics::bindingsFromContents(elements, {"Name", "Price"}, existing);
    EXPECT_EQ(made, (QList<ExcelBinding>{{"a", "Name", {}, true}, {"b", "Price", {}, true}}));
}

TEST(ExcelSemanticsTest, RecordsOnlyCloudFilesWithAStoragePath) {
    // All three must hold: an id, at least one row, and a url with a slash or backslash in it. If
    // one is missing, the JSON is empty.
    struct Case {
        const char* id;
        const char* url;
        int rows;
        bool want;
    } cases[] = {
        {"7", "excel/a.xlsx", 3, true}, {"7", "c:\\a.xlsx", 3, true},    {"7", "a.xlsx", 3, false},
        {"", "excel/a.xlsx", 3, false}, {"7", "excel/a.xlsx", 0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExcelSemantics::hasPersistableExcel(c.id, c.url, c.rows), c.want) << c.url;
        const Json j = ExcelSemantics::buildBindingsJson({{"e1", "Price", "price_raw", false}},
                                                         c.id, c.url, c.rows, "S");
        EXPECT_EQ(j.empty(), !c.want) << c.url;
    }
    const Json j = ExcelSemantics::buildBindingsJson(
        {{"e1", "Price", "price_raw", false}, {"e2", "A", {}, true}}, "7", "x/a", 2, "S");
    EXPECT_EQ(
        json::dump(j),
        R"({"e1":{"excelDataItem":{"fileId":"7","sheetName":{"originName":"S","displayName":"S"},)"
        R"("cellName":{"originName":"price_raw","displayName":"Price"},"showCellName":false}},)"
        R"("e2":{"excelDataItem":{"fileId":"7","sheetName":{"originName":"S","displayName":"S"},)"
        R"("cellName":{"originName":"A","displayName":"A"},"showCellName":true}}})");

    // The selected row is saved as 1, the position of 8 in {3, 8, 12}, and the filePath in the
    // JSON is taken from fileUrl, not from filePath.
    ExcelSemantics::TemplateSource s;
    s.fileId = "7";
    s.fileUrl = "x/prices.xlsx";
    s.filePath = "prices.xlsx";
    s.rowCount = 20;
    s.sheetName = "S";
    s.selection = {{3, 8, 12}, 8};
    s.boundColumns = {"A"};
    const auto info = ExcelSemantics::buildTemplateInfo(s);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->selectedRow, 1);
    EXPECT_EQ(info->fileName, "prices.xlsx");
    EXPECT_EQ(
        json::dump(info->toProJson()),
        R"({"filePath":"x/prices.xlsx","fileId":"7","sheetName":{"originName":"S","displayName":"S"},)"
        R"("selectedRow":1,"selectedRows":[3,8,12],"selectedColumns":["A"]})");
}

}  // namespace
